#include "AppTestSupport.h"

#include "PngPixels.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <math.h>

#include <png.h>
#include <sndfile.h>

extern char** environ;

namespace {

void RemoveTree(const std::string& path)
{
	DIR* folder = opendir(path.c_str());
	if (folder != NULL) {
		while (dirent* entry = readdir(folder)) {
			std::string name = entry->d_name;
			if (name == "." || name == "..")
				continue;
			std::string child = path + "/" + name;
			struct stat st;
			if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
				RemoveTree(child);
			else
				unlink(child.c_str());
		}
		closedir(folder);
	}
	rmdir(path.c_str());
}

std::string ReadText(const std::string& path)
{
	std::vector<uint8> bytes = ReadFile(path);
	return std::string(bytes.begin(), bytes.end());
}

}

ScratchFolder::ScratchFolder()
{
	const char* tmp = getenv("TMPDIR");
	std::string pattern = std::string(tmp != NULL && tmp[0] != '\0' ? tmp : "/tmp")
		+ "/zedizazi-app-test-XXXXXX";
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	if (mkdtemp(name.data()) != NULL)
		fPath = name.data();
}

ScratchFolder::~ScratchFolder()
{
	if (!fPath.empty())
		RemoveTree(fPath);
}

std::vector<std::string> ScratchFolder::Names() const
{
	std::vector<std::string> names;
	DIR* folder = opendir(fPath.c_str());
	if (folder == NULL)
		return names;
	while (dirent* entry = readdir(folder)) {
		std::string name = entry->d_name;
		if (name != "." && name != "..")
			names.push_back(name);
	}
	closedir(folder);
	std::sort(names.begin(), names.end());
	return names;
}

RunResult RunProgram(const std::vector<std::string>& argv,
	const std::map<std::string, std::string>& environment, const std::string& input)
{
	RunResult result;
	ScratchFolder scratch;
	std::string outPath = scratch / "out";
	std::string errPath = scratch / "err";

	std::map<std::string, std::string> variables;
	for (char** entry = environ; *entry != NULL; entry++) {
		std::string text = *entry;
		size_t equals = text.find('=');
		if (equals != std::string::npos)
			variables[text.substr(0, equals)] = text.substr(equals + 1);
	}
	for (const auto& entry : environment) {
		if (entry.second.empty())
			variables.erase(entry.first);
		else
			variables[entry.first] = entry.second;
	}
	std::vector<std::string> envText;
	for (const auto& entry : variables)
		envText.push_back(entry.first + "=" + entry.second);
	std::vector<char*> envp;
	for (std::string& text : envText)
		envp.push_back(&text[0]);
	envp.push_back(NULL);
	std::vector<std::string> args = argv;
	std::vector<char*> argp;
	for (std::string& text : args)
		argp.push_back(&text[0]);
	argp.push_back(NULL);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(),
		O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
		O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
		O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid;
	int status = posix_spawn(&pid, argp[0], &actions, NULL, argp.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	if (status != 0) {
		result.err = std::string("cannot start ") + argp[0] + ": " + strerror(status);
		return result;
	}
	int waitStatus = 0;
	while (waitpid(pid, &waitStatus, 0) < 0) {
	}
	result.exitCode = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
	result.out = ReadText(outPath);
	result.err = ReadText(errPath);
	return result;
}

RunResult RunPlayer(const std::vector<std::string>& arguments,
	const std::map<std::string, std::string>& environment, const std::string& input)
{
	std::vector<std::string> argv = {ZEDIZAZI_PATH};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	// The player's tests never play sound or open a real window unless
	// they ask for it.
	std::map<std::string, std::string> variables = {
		{"PULSE_SERVER", "unix:/nonexistent/zedizazi-test"}};
	for (const auto& entry : environment)
		variables[entry.first] = entry.second;
	return RunProgram(argv, variables, input);
}

void WriteWav(const std::string& path, int64 frames, int32 rate, int32 channels,
	double frequency)
{
	SF_INFO info = {};
	info.samplerate = rate;
	info.channels = channels;
	info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
	SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
	if (file == NULL)
		return;
	std::vector<float> samples((size_t)(frames * channels));
	for (int64 i = 0; i < frames; i++) {
		float level = 0.1f + 0.8f * (float)i / (float)(frames > 1 ? frames - 1 : 1);
		float value = level * (float)sin(2 * M_PI * frequency * (double)i / rate);
		for (int32 c = 0; c < channels; c++)
			samples[(size_t)(i * channels + c)] = value;
	}
	sf_writef_float(file, samples.data(), frames);
	sf_close(file);
}

void WriteFile(const std::string& path, const std::vector<uint8>& bytes)
{
	std::ofstream file(path, std::ios::binary);
	file.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

std::vector<uint8> ReadFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::vector<uint8>(std::istreambuf_iterator<char>(file),
		std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

bool ReadPng(const std::string& path, Picture* picture)
{
	return ReadPngPixels(path, &picture->width, &picture->height, &picture->pixels);
}

bool WritePng(const std::string& path, const Picture& picture)
{
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = (png_uint_32)picture.width;
	image.height = (png_uint_32)picture.height;
	image.format = PNG_FORMAT_RGB;
	std::vector<uint8> rgb(picture.pixels.size() * 3);
	for (size_t i = 0; i < picture.pixels.size(); i++) {
		rgb[i * 3] = (uint8)(picture.pixels[i] >> 16);
		rgb[i * 3 + 1] = (uint8)(picture.pixels[i] >> 8);
		rgb[i * 3 + 2] = (uint8)picture.pixels[i];
	}
	return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, NULL) != 0;
}

std::vector<std::string> ReadLines(const std::string& path)
{
	std::vector<std::string> lines;
	std::ifstream file(path);
	std::string line;
	while (std::getline(file, line))
		lines.push_back(line);
	return lines;
}
