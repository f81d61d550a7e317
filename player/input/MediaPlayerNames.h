#ifndef ZEDIZAZI_MEDIA_PLAYER_NAMES_H
#define ZEDIZAZI_MEDIA_PLAYER_NAMES_H

#include <SupportDefs.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_message;

/* The name of the song the desktop's media players play, from their
   standard media-player interface on the session bus: the playing player's
   artist and title ("Artist - Title", see MakeSongText), or "" when none
   plays. It follows the players as they come, go and change track, through
   the PropertiesChanged and NameOwnerChanged signals, and asks each player
   again whenever one of them changes.

   The bus client is sd-bus (libsystemd): a small library with no main loop
   of its own, whose connection is one file descriptor that a poll loop
   waits on together with a wake-up descriptor of ours. It runs on a thread
   of its own, which blocks in poll between the bus's messages and costs
   nothing while nothing changes.

   The owner's thread makes every call; SongText, Lost and ErrorMessage may
   come from any thread.
   The function given to Start is called on the bus thread after each change
   of the name. */
class MediaPlayerNames {
public:
	// The well-known names of the players begin with this.
	static constexpr const char* kNamePrefix = "org.mpris.MediaPlayer2.";

	MediaPlayerNames();
	~MediaPlayerNames();

	// Connects to the session bus ($DBUS_SESSION_BUS_ADDRESS) and starts
	// following the players, or only the one named `player` (its name
	// after kNamePrefix, or that and any ".instance" after it) when not
	// empty. B_OK, or B_IO_ERROR with ErrorMessage() saying why.
	status_t Start(const std::string& player, const std::function<void()>& changed);
	void Stop();

	// The song's name and a count that goes up with each change of it.
	std::string SongText(uint64* generation = NULL);
	// True once the session bus went away while it followed the players:
	// the name is "" from then on (the count went up once more), and
	// ErrorMessage() says so.
	bool Lost();

	std::string ErrorMessage();

private:
	struct Player {
		bool playing = false;
		// When it last began to play, by a count of this object's.
		uint64 playingSince = 0;
		std::string text;
	};

	void _Run();
	// The bus went away: no name, and why.
	void _Lose();
	// Asks every player for its state and picks the song's name.
	void _Refresh();
	bool _Ask(const std::string& name, Player* player);
	bool _Wanted(const std::string& name) const;
	static int _Changed(sd_bus_message* message, void* cookie, void* error);

	std::string fWanted;
	std::function<void()> fNotify;
	sd_bus* fBus;
	int fWakeFd;
	std::thread fThread;
	bool fDirty;
	uint64 fStarts;
	std::map<std::string, Player> fPlayers;

	std::mutex fMutex;
	std::string fText;
	uint64 fGeneration;
	bool fLost;
	std::string fError;
};

#endif
