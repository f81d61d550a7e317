// Runs a fuzz target over every file of the corpus folders it is given, as
// an ordinary test built with the ordinary compiler: each crash a fuzzer
// once found stays fixed. Fails when a folder holds no file, so that a moved
// corpus cannot pass unseen.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzCheck.h"

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: %s CORPUS-FOLDER...\n", argv[0]);
		return 2;
	}
	for (int arg = 1; arg < argc; arg++) {
		std::vector<std::string> files;
		DIR* folder = opendir(argv[arg]);
		if (folder == NULL) {
			fprintf(stderr, "%s: cannot be opened\n", argv[arg]);
			return 1;
		}
		while (dirent* entry = readdir(folder)) {
			std::string path = std::string(argv[arg]) + "/" + entry->d_name;
			struct stat info;
			if (entry->d_name[0] != '.' && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
				files.push_back(path);
		}
		closedir(folder);
		std::sort(files.begin(), files.end());
		if (files.empty()) {
			fprintf(stderr, "%s holds no input\n", argv[arg]);
			return 1;
		}
		for (const std::string& path : files) {
			std::ifstream in(path, std::ios::binary);
			std::vector<char> bytes(
				(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			FUZZ_CHECK(!in.bad());
			printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
			fflush(stdout);
			LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
		}
		printf("%s: %zu inputs\n", argv[arg], files.size());
	}
	return 0;
}
