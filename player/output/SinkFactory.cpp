#include "SinkFactory.h"

#include "ApngSink.h"
#include "FolderSink.h"
#include "GifSink.h"
#include "NullSink.h"
#include "StillSink.h"
#include "VideoSink.h"

#include <ctype.h>
#include <string.h>
#include <sys/stat.h>

namespace {

typedef FrameSink* (*CreateFunction)(const std::string& path, const SinkOptions& options);

struct SinkKind {
	const char* extension;
	CreateFunction create;
};

const SinkKind kSinkKinds[] = {
	{".png", [](const std::string& path, const SinkOptions& options) -> FrameSink* {
		return new StillSink(path, options.stillSeconds);
	}},
	{".apng", [](const std::string& path, const SinkOptions&) -> FrameSink* {
		return new ApngSink(path);
	}},
	{".gif", [](const std::string& path, const SinkOptions&) -> FrameSink* {
		return new GifSink(path);
	}},
	{".mp4", [](const std::string& path, const SinkOptions&) -> FrameSink* {
		return new VideoSink(path, VideoSink::kMp4);
	}},
	{".mkv", [](const std::string& path, const SinkOptions&) -> FrameSink* {
		return new VideoSink(path, VideoSink::kMatroska);
	}},
	{".webm", [](const std::string& path, const SinkOptions&) -> FrameSink* {
		return new VideoSink(path, VideoSink::kWebm);
	}},
};


bool
EndsWithNoCase(const std::string& text, const char* suffix)
{
	const size_t length = strlen(suffix);
	if (text.size() < length)
		return false;
	for (size_t i = 0; i < length; i++) {
		if (tolower(uint8(text[text.size() - length + i])) != suffix[i])
			return false;
	}
	return true;
}

}


status_t
CreateFrameSink(const std::string& output, const SinkOptions& options,
	std::unique_ptr<FrameSink>* sink, std::string* error)
{
	sink->reset();
	if (output.empty()) {
		*error = "no output given";
		return B_BAD_VALUE;
	}
	if (output == "null") {
		sink->reset(new NullSink);
		return B_OK;
	}

	struct stat st;
	if (output.back() == '/' || (stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
		sink->reset(new FolderSink(output));
		return B_OK;
	}

	size_t slash = output.find_last_of('/');
	std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
	for (const SinkKind& kind : kSinkKinds) {
		// A bare ".png" is a hidden file's name, not a name with an extension.
		if (name.size() > strlen(kind.extension) && EndsWithNoCase(name, kind.extension)) {
			sink->reset(kind.create(output, options));
			return B_OK;
		}
	}

	*error = "cannot tell what to write to '" + output + "': give a folder (ending in '/'), "
		"a name ending in .png, .apng, .gif, .mp4, .mkv or .webm, or null";
	return B_BAD_VALUE;
}
