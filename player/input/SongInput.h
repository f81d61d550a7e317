#ifndef ZEDIZAZI_SONG_INPUT_H
#define ZEDIZAZI_SONG_INPUT_H

#include <SupportDefs.h>

#include <memory>
#include <string>

#include <VisualizationPlugin.h>

#include "AudioFrameBuilder.h"
#include "AudioSource.h"

/* One song as a frame input starts: its audio opened (a file, or the demo
   tune for the empty path), then the analysis that fits its rate and
   channels. The two steps are apart because a player tells the add-on about
   a song it could open before it finds out whether it can analyse it.
   Used by one thread at a time. */
class SongInput {
public:
	// B_OK, or the file's error with ErrorMessage() naming it. "-" is
	// standard input.
	status_t Open(const std::string& path);
	// Makes the analysis for the open song: B_OK, or an error with
	// ErrorMessage() saying which channels and rate it cannot analyse.
	status_t MakeAnalysis();

	AudioSource* Source() const { return fSource.get(); }
	AudioFrameBuilder* Analysis() const { return fBuilder.get(); }
	// The record the add-on's SongInfo takes.
	void GetSongInfo(SongInfoStruct* song) const;
	// What the song is called in messages: its file ("standard input" for
	// "-"), else its title.
	std::string Name() const;

	const std::string& ErrorMessage() const { return fError; }

	// The message for an input that yields no frame at all.
	static std::string NoFramesMessage(const std::string& name);

private:
	std::unique_ptr<AudioSource> fSource;
	std::unique_ptr<AudioFrameBuilder> fBuilder;
	std::string fName;
	std::string fError;
};

#endif
