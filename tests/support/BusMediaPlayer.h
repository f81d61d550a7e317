#ifndef TESTS_SUPPORT_BUS_MEDIA_PLAYER_H
#define TESTS_SUPPORT_BUS_MEDIA_PLAYER_H

#include <mutex>
#include <string>
#include <thread>

struct sd_bus;

/* A media player of the test's own on a session bus: it owns the name
   org.mpris.MediaPlayer2.<name> and offers the standard player interface's
   PlaybackStatus and Metadata (xesam:artist, xesam:title), as a desktop's
   players do, announcing each change with PropertiesChanged. It answers on
   a thread of its own. */
class BusMediaPlayer {
public:
	BusMediaPlayer() = default;
	~BusMediaPlayer();

	/* Connects to the bus at `address`, takes the name and starts answering,
	   playing `artist` - `title` or paused. False, with *error saying why,
	   when it cannot. */
	bool Start(const std::string& address, const std::string& name, const std::string& artist,
		const std::string& title, bool playing, std::string* error);
	void Stop();

	/* Changes the track and the state and announces it. */
	void SetTrack(const std::string& artist, const std::string& title, bool playing);

private:
	friend struct BusMediaPlayerProperties;

	void _Run();

	sd_bus* fBus = nullptr;
	int fWakeFd = -1;
	std::thread fThread;
	std::mutex fMutex;
	std::string fArtist;
	std::string fTitle;
	bool fPlaying = false;
	bool fAnnounce = false;
	bool fQuit = false;
};

#endif
