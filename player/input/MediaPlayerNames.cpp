/*
 * Keeps one string, the playing song's name, in step with the session bus. Start connects,
 * subscribes to two kinds of signal and starts a thread; there _Run lets sd-bus dispatch messages,
 * and _Changed only sets fDirty, which makes _Run call _Refresh. _Refresh lists the names on the
 * bus, has _Ask read each wanted player's properties, and publishes the text it picks. While the
 * thread runs, fBus, fDirty, fStarts and fPlayers are its own and need no lock; fMutex guards what
 * other threads read: fText, fGeneration, fLost and fError.
 */
#include "MediaPlayerNames.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

#include <systemd/sd-bus.h>

#include "SongText.h"

namespace {

const char* const kPlayerPath = "/org/mpris/MediaPlayer2";
const char* const kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// How long a player may take to answer, in microseconds: a player that
// hangs must not hold the others' names back for long.
const uint64_t kCallTimeout = 1000000;

/* Frees what sd-bus made when the scope ends. */
struct Reply {
	sd_bus_message* message = NULL;
	// Must start out as the null error, since the destructor frees it even when no call ever
	// filled it in.
	sd_bus_error error = SD_BUS_ERROR_NULL;
	~Reply()
	{
		sd_bus_message_unref(message);
		sd_bus_error_free(&error);
	}
};

// Reads a variant holding a string, or an array of strings joined by ", ";
// skips anything else.
bool ReadText(sd_bus_message* message, std::string* text)
{
	// Looks at the variant's signature without consuming it, so that each branch below can still
	// read or skip the whole value.
	char type = 0;
	const char* contents = NULL;
	if (sd_bus_message_peek_type(message, &type, &contents) < 0 || contents == NULL)
		return false;
	if (strcmp(contents, "s") == 0) {
		const char* value = NULL;
		if (sd_bus_message_read(message, "v", "s", &value) < 0)
			return false;
		*text = value != NULL ? value : "";
		return true;
	}
	if (strcmp(contents, "as") == 0) {
		if (sd_bus_message_enter_container(message, 'v', "as") < 0
			|| sd_bus_message_enter_container(message, 'a', "s") < 0)
			return false;
		// Two artists "A" and "B" become "A, B"; an empty array leaves "".
		text->clear();
		const char* value = NULL;
		int got;
		while ((got = sd_bus_message_read(message, "s", &value)) > 0) {
			if (!text->empty())
				text->append(", ");
			text->append(value);
		}
		// The read gives 0 at the array's end and a negative number on an error. The array and the
		// variant are then left in turn, so the caller goes on right after the value.
		return got == 0 && sd_bus_message_exit_container(message) >= 0
			&& sd_bus_message_exit_container(message) >= 0;
	}
	// `text` keeps what it had, and the result is still true: a value of an unexpected type does
	// not spoil the rest of the player's answer.
	return sd_bus_message_skip(message, "v") >= 0;
}

// Reads the Metadata variant for the artist and title.
bool ReadMetadata(sd_bus_message* message, std::string* artist, std::string* title)
{
	if (sd_bus_message_enter_container(message, 'v', "a{sv}") < 0
		|| sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
		return false;
	int entered;
	// Each entry must be consumed whole, because sd-bus refuses to leave a container with contents
	// unread; that is why the values of other keys are skipped, not ignored.
	while ((entered = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
		const char* key = NULL;
		if (sd_bus_message_read(message, "s", &key) < 0)
			return false;
		bool read = strcmp(key, "xesam:title") == 0 ? ReadText(message, title)
			: strcmp(key, "xesam:artist") == 0      ? ReadText(message, artist)
													: sd_bus_message_skip(message, "v") >= 0;
		if (!read || sd_bus_message_exit_container(message) < 0)
			return false;
	}
	return entered == 0 && sd_bus_message_exit_container(message) >= 0
		&& sd_bus_message_exit_container(message) >= 0;
}

}

MediaPlayerNames::MediaPlayerNames()
	: fBus(NULL), fWakeFd(-1), fDirty(true), fStarts(0), fGeneration(0), fLost(false)
{
}

MediaPlayerNames::~MediaPlayerNames()
{
	Stop();
}

status_t MediaPlayerNames::Start(const std::string& player, const std::function<void()>& changed)
{
	// Ends an earlier run first: fWanted and fNotify are read on the bus thread without a lock, so
	// they may change only while no such thread exists.
	Stop();
	fWanted = player;
	fNotify = changed;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fLost = false;
		fError.clear();
	}
	int error = sd_bus_open_user(&fBus);
	if (error < 0) {
		fBus = NULL;
		std::lock_guard<std::mutex> guard(fMutex);
		fError =
			std::string("cannot reach the session bus for the song's name: ") + strerror(-error);
		return B_IO_ERROR;
	}
	// Any change of a player's state, and players coming and going.
	std::string properties =
		std::string("type='signal',interface='org.freedesktop.DBus.Properties',"
					"member='PropertiesChanged',path='")
		+ kPlayerPath + "'";
	std::string owners = "type='signal',sender='org.freedesktop.DBus',"
						 "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
						 "arg0namespace='org.mpris.MediaPlayer2'";
	// With no slot asked for, both matches live as long as the connection. They are in place
	// before the first _Refresh, so a change that comes while the players are being asked still
	// sets fDirty.
	if ((error = sd_bus_add_match(
			 fBus, NULL, properties.c_str(), (sd_bus_message_handler_t)_Changed, this))
			< 0
		|| (error = sd_bus_add_match(
				fBus, NULL, owners.c_str(), (sd_bus_message_handler_t)_Changed, this))
			< 0) {
		std::lock_guard<std::mutex> guard(fMutex);
		fError =
			std::string("cannot follow the media players on the session bus: ") + strerror(-error);
		fBus = sd_bus_flush_close_unref(fBus);
		return B_IO_ERROR;
	}
	fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fWakeFd < 0) {
		std::lock_guard<std::mutex> guard(fMutex);
		fError = std::string("cannot make a wake-up for the bus thread: ") + strerror(errno);
		fBus = sd_bus_flush_close_unref(fBus);
		return B_IO_ERROR;
	}
	// Makes the thread's first pass ask the players at once, without waiting for a signal.
	fDirty = true;
	fThread = std::thread([this] { _Run(); });
	return B_OK;
}

void MediaPlayerNames::Stop()
{
	// The eventfd keeps its count until read, so the wake-up is not lost when the thread is busy
	// and polls only later. The join comes before the descriptor and the bus are closed, as the
	// thread uses both. The function given to Start must not call this, since a thread cannot join
	// itself.
	if (fThread.joinable()) {
		uint64_t one = 1;
		ssize_t written = write(fWakeFd, &one, sizeof(one));
		(void)written;
		fThread.join();
	}
	if (fWakeFd >= 0) {
		close(fWakeFd);
		fWakeFd = -1;
	}
	if (fBus != NULL)
		fBus = sd_bus_flush_close_unref(fBus);
	fPlayers.clear();
}

std::string MediaPlayerNames::SongText(uint64* generation)
{
	// Text and count are taken under one lock, so they belong together.
	std::lock_guard<std::mutex> guard(fMutex);
	if (generation != NULL)
		*generation = fGeneration;
	return fText;
}

bool MediaPlayerNames::Lost()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fLost;
}

std::string MediaPlayerNames::ErrorMessage()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fError;
}

void MediaPlayerNames::_Run()
{
	while (true) {
		int processed;
		// Handles one message at a time until none is left; polling earlier could sleep on
		// messages that sd-bus has already read from its socket and queued.
		while ((processed = sd_bus_process(fBus, NULL)) > 0) {
		}
		if (processed < 0) {
			_Lose();
			return;
		}
		if (fDirty) {
			// Cleared before the asking, not after, so that a signal dispatched later counts as a
			// new change.
			fDirty = false;
			_Refresh();
			// The answers may have brought signals along.
			continue;
		}
		uint64_t timeout = 0;
		int wait = -1;
		// sd-bus gives its deadline as an absolute CLOCK_MONOTONIC time in microseconds, while
		// poll takes a span in milliseconds. Rounding up keeps poll from waking too early and
		// spinning: with 1500 left, (1500 + 999) / 1000 waits 2 ms. Without a deadline, -1 waits
		// until something happens.
		if (sd_bus_get_timeout(fBus, &timeout) > 0 && timeout != UINT64_MAX) {
			struct timespec now;
			clock_gettime(CLOCK_MONOTONIC, &now);
			uint64_t nowUsec = (uint64_t)now.tv_sec * 1000000 + (uint64_t)now.tv_nsec / 1000;
			wait = timeout > nowUsec ? (int)((timeout - nowUsec + 999) / 1000) : 0;
		}
		pollfd fds[2] = {
			{sd_bus_get_fd(fBus), (short)sd_bus_get_events(fBus), 0}, {fWakeFd, POLLIN, 0}};
		// A poll interrupted by a signal leaves revents at the 0 set above, so the loop just goes
		// round again.
		if (poll(fds, 2, wait) < 0 && errno != EINTR) {
			_Lose();
			return;
		}
		if (fds[1].revents != 0)
			return;
	}
}

void MediaPlayerNames::_Lose()
{
	fPlayers.clear();
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fLost = true;
		fError = "lost the session bus for the song's name";
		fText.clear();
		// Counts up even when the name was "" already, so that a caller watching only the count
		// notices the loss.
		fGeneration++;
	}
	if (fNotify)
		fNotify();
}

// Runs inside sd_bus_process, and only leaves a mark: several signals in a row then cost one
// _Refresh. Returning 0 lets sd-bus go on with the message.
int MediaPlayerNames::_Changed(sd_bus_message* message, void* cookie, void* error)
{
	(void)message;
	(void)error;
	((MediaPlayerNames*)cookie)->fDirty = true;
	return 0;
}

bool MediaPlayerNames::_Wanted(const std::string& name) const
{
	size_t prefix = strlen(kNamePrefix);
	if (name.compare(0, prefix, kNamePrefix) != 0)
		return false;
	if (fWanted.empty())
		return true;
	std::string rest = name.substr(prefix);
	// With "abc" wanted, "abc" and "abc.instance7" match but "abcd" does not: the character after
	// the wanted name must be a dot.
	return rest == fWanted
		|| (rest.size() > fWanted.size() && rest.compare(0, fWanted.size(), fWanted) == 0
			&& rest[fWanted.size()] == '.');
}

bool MediaPlayerNames::_Ask(const std::string& name, Player* player)
{
	// Owns the answer that `key` points into, so it has to outlive the loop below.
	Reply reply;
	sd_bus_message* call = NULL;
	if (sd_bus_message_new_method_call(
			fBus, &call, name.c_str(), kPlayerPath, "org.freedesktop.DBus.Properties", "GetAll")
		< 0)
		return false;
	int error = sd_bus_message_append(call, "s", kPlayerInterface);
	if (error >= 0)
		error = sd_bus_call(fBus, call, kCallTimeout, &reply.error, &reply.message);
	// The request is released whether or not it was sent; only the answer is still needed.
	sd_bus_message_unref(call);
	if (error < 0 || sd_bus_message_enter_container(reply.message, 'a', "{sv}") < 0)
		return false;
	std::string status, artist, title;
	int entered;
	while ((entered = sd_bus_message_enter_container(reply.message, 'e', "sv")) > 0) {
		const char* key = NULL;
		if (sd_bus_message_read(reply.message, "s", &key) < 0)
			return false;
		bool read = strcmp(key, "PlaybackStatus") == 0 ? ReadText(reply.message, &status)
			: strcmp(key, "Metadata") == 0 ? ReadMetadata(reply.message, &artist, &title)
										   : sd_bus_message_skip(reply.message, "v") >= 0;
		if (!read || sd_bus_message_exit_container(reply.message) < 0)
			return false;
	}
	if (entered < 0)
		return false;
	// Reached only when the whole answer was read, so a failed call leaves `player` untouched.
	// "Paused" and "Stopped" both count as not playing.
	player->playing = status == "Playing";
	char text[sizeof(SongInfoStruct().songText)];
	// No file to fall back on: a player that gives no title gives no name.
	MakeSongText(artist.c_str(), title.c_str(), "", text, sizeof(text));
	player->text = title.empty() ? std::string() : std::string(text);
	return true;
}

void MediaPlayerNames::_Refresh()
{
	Reply reply;
	// If the list cannot be had, the players and the published name stay as they were.
	if (sd_bus_call_method(fBus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
			"org.freedesktop.DBus", "ListNames", &reply.error, &reply.message, "")
			< 0
		|| sd_bus_message_enter_container(reply.message, 'a', "s") < 0)
		return;
	std::vector<std::string> names;
	const char* name = NULL;
	while (sd_bus_message_read(reply.message, "s", &name) > 0) {
		if (_Wanted(name))
			names.push_back(name);
	}

	// Built afresh, so players that left the bus or did not answer drop out.
	std::map<std::string, Player> players;
	for (const std::string& each : names) {
		Player player;
		if (!_Ask(each, &player))
			continue;
		auto known = fPlayers.find(each);
		bool wasPlaying = known != fPlayers.end() && known->second.playing;
		// A player that goes on playing keeps its number, and any other gets a new one. Say A
		// plays with 1 and B is paused with 2: when B starts, it gets 3 and is chosen; when B
		// pauses again, A with its 1 is the only one playing and its song returns.
		player.playingSince = wasPlaying ? known->second.playingSince : ++fStarts;
		players[each] = player;
	}
	fPlayers.swap(players);

	// The player that began to play last is the one heard.
	const Player* chosen = NULL;
	for (const auto& each : fPlayers) {
		if (each.second.playing
			&& (chosen == NULL || each.second.playingSince > chosen->playingSince))
			chosen = &each.second;
	}
	std::string text = chosen != NULL ? chosen->text : std::string();
	{
		std::lock_guard<std::mutex> guard(fMutex);
		// Many signals leave the name alone, a change of volume for one; the count and the
		// callback then stay quiet.
		if (text == fText)
			return;
		fText = text;
		fGeneration++;
	}
	// Called after the lock is released, so that the function may call SongText, which takes the
	// same mutex.
	if (fNotify)
		fNotify();
}
