/*
 * Picks the sink that fits an output name and an optional format. KindOfOutput classifies the
 * pair, testing for null output and folders before it looks in the extension table through
 * FileKind. Create starts from the same classification, refuses output that exists unless
 * overwriting is allowed, and hands the new sink to the caller's unique_ptr. A pair that cannot be
 * classified falls through to the end of Create, which chooses the error message.
 */
#include "SinkFactory.h"

#include "ApngSink.h"
#include "FolderSink.h"
#include "GifSink.h"
#include "NullSink.h"
#include "StillSink.h"
#include "TempFile.h"
#include "VideoSink.h"

#include <ctype.h>
#include <string.h>
#include <sys/stat.h>

namespace {

typedef FrameSink* (*CreateFunction)(const std::string& path, const SinkOptions& options);

struct SinkKind {
	const char* extension;
	OutputKind kind;
	CreateFunction create;
};

// Extensions must be lower case, since EndsWithNoCase folds only the text it is given. The leading
// dot keeps "a.apng" from matching ".png".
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
		// The cast keeps bytes above 127 from reaching tolower as negative values, which it does
		// not accept.
		if (tolower(uint8(text[text.size() - length + i])) != suffix[i])
			return false;
	}
	return true;
}

// The table's entry for a file name, or for format when it is given; NULL
// for none.
const SinkKind* FileKind(const std::string& output, const std::string& format)
{
	if (!format.empty()) {
		for (const SinkKind& kind : kSinkKinds) {
			// The length test makes the whole format count: "x.png" ends like ".png" but has 5 + 1
			// characters, not 4, while "PNG" has 3 + 1 and matches.
			if (EndsWithNoCase("." + format, kind.extension)
				&& format.size() + 1 == strlen(kind.extension)) {
				return &kind;
			}
		}
		return NULL;
	}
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

OutputKind KindOfOutput(const std::string& output, const std::string& format)
{
	if (output.empty())
		return kUnknownOutput;
	// With a format given, "null" is treated like any other name.
	if (output == "null" && format.empty())
		return kNullOutput;
	struct stat st;
	// A folder wins over format and extension, so an existing folder called "a.gif" gets frames,
	// not an animation. With a trailing slash it need not exist yet.
	if (output != "-"
		&& (output.back() == '/' || (stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))))
		return kFolderOutput;
	if (output == "-" && format.empty())
		return kUnknownOutput;
	const SinkKind* kind = FileKind(output, format);
	return kind != NULL ? kind->kind : kUnknownOutput;
}

int32 DefaultScale(OutputKind kind)
{
	return kind == kVideoOutput ? 2 : 1;
}

status_t SinkFactory::Create(
	const std::string& output, const SinkOptions& options, std::unique_ptr<FrameSink>* sink)
{
	// Emptied first, so the caller holds no sink after an error.
	sink->reset();
	const OutputKind kind = KindOfOutput(output, options.format);
	if (kind == kNullOutput) {
		sink->reset(new NullSink);
		return B_OK;
	}
	if (kind == kFolderOutput) {
		if (!options.overwrite && !FolderSink::FramesIn(output).empty()) {
			fError = output
				+ ": the folder holds frames of an earlier render (give -y to "
				  "remove them first)";
			return B_FILE_EXISTS;
		}
		sink->reset(new FolderSink(output, options.overwrite));
		return B_OK;
	}
	if (kind != kUnknownOutput) {
		// Not NULL here: KindOfOutput found its kind through this same lookup.
		const SinkKind* file = FileKind(output, options.format);
		if (TempFile::IsStream(output)) {
			if (strcmp(file->extension, ".apng") == 0) {
				fError = output
					+ ": an animated PNG cannot be streamed (its frame count is written "
					  "last, at its start); write it to a file";
				return B_BAD_VALUE;
			}
		} else {
			struct stat st;
			// lstat does not follow links, so even a dangling symbolic link counts as existing.
			if (lstat(output.c_str(), &st) == 0 && !options.overwrite) {
				fError = output + ": the file exists already (give -y to replace it)";
				return B_FILE_EXISTS;
			}
		}
		sink->reset(file->create(output, options));
		return B_OK;
	}
	if (output.empty()) {
		fError = "no output given";
		return B_BAD_VALUE;
	}
	if (output == "-") {
		fError = "standard output needs --format: gif, png, mp4, mkv or webm";
		return B_BAD_VALUE;
	}
	if (!options.format.empty()) {
		fError =
			"cannot write format '" + options.format + "': give png, apng, gif, mp4, mkv or webm";
		return B_BAD_VALUE;
	}
	// Left for a name without a format whose extension is missing or not in the table, such as
	// "out.bmp".
	fError = "cannot tell what to write to '" + output
		+ "': give a folder (ending in '/'), "
		  "a name ending in .png, .apng, .gif, .mp4, .mkv or .webm, or null";
	return B_BAD_VALUE;
}
