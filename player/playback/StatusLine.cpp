#include "StatusLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// "1:23", or "1:02:03" from an hour on.
std::string Clock(bigtime_t usecs)
{
	int64 seconds = usecs > 0 ? usecs / 1000000 : 0;
	char text[48];
	if (seconds >= 3600) {
		snprintf(text, sizeof(text), "%lld:%02lld:%02lld", (long long)(seconds / 3600),
			(long long)(seconds / 60 % 60), (long long)(seconds % 60));
	} else {
		snprintf(text, sizeof(text), "%lld:%02lld", (long long)(seconds / 60),
			(long long)(seconds % 60));
	}
	return text;
}

// The columns a code point takes on a terminal: two for the wide scripts of
// East Asia, one for the rest.
int32 Width(uint32 c)
{
	bool wide = (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0xa4cf && c != 0x303f)
		|| (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff)
		|| (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff60)
		|| (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x1f300 && c <= 0x1f64f)
		|| (c >= 0x20000 && c <= 0x3fffd);
	return wide ? 2 : 1;
}

// The byte length of the UTF-8 sequence that starts with `lead`.
size_t SequenceLength(unsigned char lead)
{
	if (lead >= 0xf0)
		return 4;
	if (lead >= 0xe0)
		return 3;
	if (lead >= 0xc0)
		return 2;
	return 1;
}

// The whole characters of `text` that fit `columns`, and their width.
std::string Fit(const std::string& text, int32 columns, int32* width)
{
	*width = 0;
	size_t i = 0;
	while (i < text.size()) {
		size_t length = SequenceLength((unsigned char)text[i]);
		if (i + length > text.size())
			break;
		uint32 c = (unsigned char)text[i];
		if (length > 1) {
			c &= 0x3f >> (length - 1);
			for (size_t k = 1; k < length; k++)
				c = c << 6 | ((unsigned char)text[i + k] & 0x3f);
		}
		if (*width + Width(c) > columns)
			break;
		*width += Width(c);
		i += length;
	}
	return text.substr(0, i);
}

}

StatusLine::StatusLine(FILE* stream, bool enabled)
	: fStream(stream), fEnabled(enabled), fLength(0), fOpen(false)
{
}

StatusLine::~StatusLine()
{
	End();
}

void StatusLine::SetSong(const std::string& name, bigtime_t length)
{
	End();
	fName = name;
	fLength = length;
}

void StatusLine::Update(bigtime_t elapsed, bool paused)
{
	if (!fEnabled)
		return;
	std::string line = Line(fName, elapsed, fLength, paused, _Columns());
	if (fOpen && line == fShown)
		return;
	// Spaces wipe what a longer line before left behind.
	std::string padded = line;
	if (fOpen) {
		int32 before = 0;
		int32 now = 0;
		Fit(fShown, INT32_MAX, &before);
		Fit(line, INT32_MAX, &now);
		if (now < before)
			padded.append((size_t)(before - now), ' ');
	}
	fprintf(fStream, "\r%s", padded.c_str());
	fflush(fStream);
	fShown = line;
	fOpen = true;
}

void StatusLine::End()
{
	if (!fOpen)
		return;
	fputc('\n', fStream);
	fflush(fStream);
	fOpen = false;
	fShown.clear();
}

std::string StatusLine::Line(
	const std::string& name, bigtime_t elapsed, bigtime_t length, bool paused, int32 columns)
{
	std::string times = "  " + Clock(elapsed) + (length > 0 ? " / " + Clock(length) : "");
	if (paused)
		times += "  (paused)";
	// The last column stays empty: a terminal that wraps there would move
	// the carriage return's target to the next line.
	int32 room = columns - 1 - (int32)times.size();
	int32 width = 0;
	std::string shown = Fit(name, room > 0 ? room : 0, &width);
	if (shown.size() < name.size()) {
		const std::string kEllipsis = "...";
		shown = Fit(
			name, room - (int32)kEllipsis.size() > 0 ? room - (int32)kEllipsis.size() : 0, &width);
		shown += room >= (int32)kEllipsis.size() ? kEllipsis : "";
	}
	std::string line = shown.empty() ? times.substr(2) : shown + times;
	int32 total = 0;
	return Fit(line, columns - 1 > 0 ? columns - 1 : 0, &total);
}

std::string StatusLine::SongName(
	const std::string& artist, const std::string& title, const std::string& path)
{
	std::string name;
	if (!artist.empty() && !title.empty())
		name = artist + " - " + title;
	else if (!title.empty())
		name = title;
	else if (!artist.empty() && path.empty())
		name = artist;
	else
		name = path.substr(path.rfind('/') + 1);
	for (char& c : name) {
		if ((unsigned char)c < 0x20 || c == 0x7f)
			c = ' ';
	}
	return name;
}

int32 StatusLine::_Columns() const
{
	struct winsize size;
	if (ioctl(fileno(fStream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
		return size.ws_col;
	return kDefaultColumns;
}
