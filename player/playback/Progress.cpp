/*
 * Draws a render's progress by overwriting one terminal line. Update limits how often it writes
 * and Finish does not, but both go through _Write, which formats with Line and records the time
 * and length that the next call compares against. Finish also disables the object, so later calls
 * print nothing.
 */
#include "Progress.h"

#include <OS.h>

Progress::Progress(FILE* stream, bool enabled, int64 totalFrames, std::function<bigtime_t()> now)
	: fStream(stream), fEnabled(enabled), fTotal(totalFrames),
	  fNow(now ? now : std::function<bigtime_t()>(system_time)), fStart(0), fLastWrite(0),
	  fLastLength(0), fWritten(false)
{
	if (fEnabled)
		fStart = fNow();
}

void Progress::Update(int64 done)
{
	if (!fEnabled)
		return;
	bigtime_t now = fNow();
	// The first call writes whatever the time, since fWritten is still false.
	if (fWritten && now - fLastWrite < kInterval)
		return;
	_Write(done, now);
}

void Progress::Finish(int64 done)
{
	if (!fEnabled)
		return;
	_Write(done, fNow());
	fputc('\n', fStream);
	fflush(fStream);
	fEnabled = false;
}

std::string Progress::Line(int64 done, int64 total, bigtime_t elapsed)
{
	double seconds = elapsed / 1e6;
	double rate = seconds > 0 ? done / seconds : 0;
	char text[160];
	int length;
	if (total <= 0) {
		// A stream's end is not known until it comes.
		length =
			snprintf(text, sizeof(text), "rendering: %lld frames, %.0f fps", (long long)done, rate);
		return std::string(text, length > 0 ? (size_t)length : 0);
	}
	int64 percent = done * 100 / total;
	length = snprintf(text, sizeof(text), "rendering: %lld/%lld frames (%lld%%), %.0f fps",
		(long long)done, (long long)total, (long long)percent, rate);
	std::string line(text, length > 0 ? (size_t)length : 0);
	if (rate > 0 && done < total) {
		// Rounds to whole seconds: 100 of 400 frames at 40 fps leaves 7.5, shown as 0:08.
		int64 left = (int64)((total - done) / rate + 0.5);
		snprintf(text, sizeof(text), ", %lld:%02lld left", (long long)(left / 60),
			(long long)(left % 60));
		line += text;
	}
	return line;
}

void Progress::_Write(int64 done, bigtime_t now)
{
	std::string line = Line(done, fTotal, now - fStart);
	// Spaces wipe what a longer line before left behind.
	size_t length = line.size();
	if (length < fLastLength)
		line.append(fLastLength - length, ' ');
	fprintf(fStream, "\r%s", line.c_str());
	fflush(fStream);
	// The length without padding, so columns already wiped are not padded again next time.
	fLastLength = length;
	fLastWrite = now;
	fWritten = true;
}
