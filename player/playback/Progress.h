#ifndef ZEDIZAZI_PROGRESS_H
#define ZEDIZAZI_PROGRESS_H

#include <SupportDefs.h>

#include <stdio.h>

#include <functional>
#include <string>

/* The progress of a render as one line on a terminal, rewritten in place:
   frames done of the total, the percentage, the rate in frames per second
   and the time left; with a total of 0 (not known), the frames done and the
   rate. Disabled, it writes nothing at all. */
class Progress {
public:
	// How often, in microseconds, the line is rewritten at most: ten times
	// a second is smooth to the eye and costs nothing next to a frame.
	static constexpr bigtime_t kInterval = 100000;

	// `now` tells the time in microseconds (a seam for tests).
	Progress(FILE* stream, bool enabled, int64 totalFrames,
		std::function<bigtime_t()> now = std::function<bigtime_t()>());

	// `done` frames are done; rewrites the line when kInterval has passed.
	void Update(int64 done);
	// Writes the line for `done` frames a last time and ends it.
	void Finish(int64 done);

	// The line's text for `done` frames after `elapsed` microseconds.
	static std::string Line(int64 done, int64 total, bigtime_t elapsed);

private:
	void _Write(int64 done, bigtime_t now);

	FILE* fStream;
	bool fEnabled;
	int64 fTotal;
	std::function<bigtime_t()> fNow;
	bigtime_t fStart;
	bigtime_t fLastWrite;
	size_t fLastLength;
	bool fWritten;
};

#endif
