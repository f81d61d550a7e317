/*
 * Decides from an output argument which sink to build. KindOfOutput tests for the empty string and
 * the word null, then for a folder, then for a known extension, and Create acts on its answer.
 * Both find extensions through the one table kSinkKinds, so a new extension needs an entry there
 * and a mention in Create's error text.
 */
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

// The extension must be lower case and include its dot, because EndsWithNoCase lowers only the
// text it is compared with.
struct SinkKind {
	const char* extension;
	OutputKind kind;
	CreateFunction create;
};

// The dot keeps the entries apart: "a.apng" ends in "png" but not in ".png", so the order of
// entries does not matter.
const SinkKind kSinkKinds[] = {
	{".png", kStillOutput,
		[](const std::string& path, const SinkOptions& options) -> FrameSink* {
			return new StillSink(path, options.stillSeconds);
		}},
	{".apng", kAnimationOutput,
		[](const std::string& path, const SinkOptions&) -> FrameSink* {
			return new ApngSink(path);
		}},
	{".gif", kAnimationOutput,
		[](const std::string& path, const SinkOptions&) -> FrameSink* {
			return new GifSink(path);
		}},
	{".mp4", kVideoOutput,
		[](const std::string& path, const SinkOptions&) -> FrameSink* {
			return new VideoSink(path, VideoSink::kMp4);
		}},
	{".mkv", kVideoOutput,
		[](const std::string& path, const SinkOptions&) -> FrameSink* {
			return new VideoSink(path, VideoSink::kMatroska);
		}},
	{".webm", kVideoOutput,
		[](const std::string& path, const SinkOptions&) -> FrameSink* {
			return new VideoSink(path, VideoSink::kWebm);
		}},
};

bool EndsWithNoCase(const std::string& text, const char* suffix)
{
	const size_t length = strlen(suffix);
	if (text.size() < length)
		return false;
	for (size_t i = 0; i < length; i++) {
		// The cast keeps bytes above 127, as in UTF-8 names, from reaching tolower as negative
		// values, which it does not accept.
		if (tolower(uint8(text[text.size() - length + i])) != suffix[i])
			return false;
	}
	return true;
}

// The table's entry for a file name, or NULL.
const SinkKind* FileKind(const std::string& output)
{
	size_t slash = output.find_last_of('/');
	std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
	for (const SinkKind& kind : kSinkKinds) {
		// A bare ".png" is a hidden file's name, not a name with an extension.
		if (name.size() > strlen(kind.extension) && EndsWithNoCase(name, kind.extension))
			return &kind;
	}
	return NULL;
}

}

OutputKind KindOfOutput(const std::string& output)
{
	if (output.empty())
		return kUnknownOutput;
	// Matched exactly and before the disk is looked at, so a folder of that name has to be given
	// as "null/".
	if (output == "null")
		return kNullOutput;
	struct stat st;
	// This comes before the extension test, so an existing folder called "x.png" is still a
	// folder.
	if (output.back() == '/' || (stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
		return kFolderOutput;
	const SinkKind* kind = FileKind(output);
	return kind != NULL ? kind->kind : kUnknownOutput;
}

status_t SinkFactory::Create(
	const std::string& output, const SinkOptions& options, std::unique_ptr<FrameSink>* sink)
{
	sink->reset();
	switch (KindOfOutput(output)) {
		case kNullOutput:
			sink->reset(new NullSink);
			return B_OK;
		case kFolderOutput:
			sink->reset(new FolderSink(output));
			return B_OK;
		case kUnknownOutput:
			break;
		default:
			// FileKind cannot give NULL here: the remaining kinds come only from its table
			// entries, and it looks at nothing but the name.
			sink->reset(FileKind(output)->create(output, options));
			return B_OK;
	}
	if (output.empty()) {
		fError = "no output given";
		return B_BAD_VALUE;
	}
	fError = "cannot tell what to write to '" + output
		+ "': give a folder (ending in '/'), "
		  "a name ending in .png, .apng, .gif, .mp4, .mkv or .webm, or null";
	return B_BAD_VALUE;
}
