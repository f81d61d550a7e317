#ifndef ZEDIZAZI_STATUS_LINE_H
#define ZEDIZAZI_STATUS_LINE_H

#include <SupportDefs.h>

#include <stdio.h>

#include <string>

/* What plays, as one line on a terminal rewritten in place: the song's
   artist and title, the time played and the song's length, and whether it
   is paused ("Artist - Title  1:23 / 4:05  (paused)"). The line is written
   only when what it says changes, at most once a second while playing; it
   never grows wider than the terminal, so that a carriage return always
   goes back to its start. Disabled, it writes nothing at all. */
class StatusLine {
public:
	// The width, in columns, of a terminal that does not say.
	static constexpr int32 kDefaultColumns = 80;

	StatusLine(FILE* stream, bool enabled);
	~StatusLine();

	// A song starts: its name as shown and its length in microseconds (0
	// when unknown).
	void SetSong(const std::string& name, bigtime_t length);
	// The song is at `elapsed` microseconds, playing or paused.
	void Update(bigtime_t elapsed, bool paused);
	// Ends the line, so that whatever is written next starts a line of its
	// own; the next Update starts a new one.
	void End();

	// The line's text, at most `columns` - 1 columns wide: the name is
	// shortened (ending in "...") to fit.
	static std::string Line(
		const std::string& name, bigtime_t elapsed, bigtime_t length, bool paused, int32 columns);
	// "Artist - Title", or what there is of them, else the file's name
	// without its folder; control characters become spaces.
	static std::string SongName(
		const std::string& artist, const std::string& title, const std::string& path);

private:
	int32 _Columns() const;

	FILE* fStream;
	bool fEnabled;
	std::string fName;
	bigtime_t fLength;
	std::string fShown;
	bool fOpen;
};

#endif
