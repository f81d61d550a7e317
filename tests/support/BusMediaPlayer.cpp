#include "BusMediaPlayer.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

namespace {

const char* const kPath = "/org/mpris/MediaPlayer2";
const char* const kInterface = "org.mpris.MediaPlayer2.Player";

}

/* The properties' getters, run on the player's thread. */
struct BusMediaPlayerProperties {
	static int Status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
		void* cookie, sd_bus_error*);
	static int Metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
		void* cookie, sd_bus_error*);
};

BusMediaPlayer::~BusMediaPlayer()
{
	Stop();
}

bool BusMediaPlayer::Start(const std::string& address, const std::string& name,
	const std::string& artist, const std::string& title, bool playing, std::string* error)
{
	// No lock is needed yet, as the thread that reads these fields starts at the end of this
	// method.
	fArtist = artist;
	fTitle = title;
	fPlaying = playing;
	// Static because sd-bus keeps using the table after the call that registers it.
	static const sd_bus_vtable kVtable[] = {SD_BUS_VTABLE_START(0),
		SD_BUS_PROPERTY("PlaybackStatus", "s", BusMediaPlayerProperties::Status, 0,
			SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
		SD_BUS_PROPERTY("Metadata", "a{sv}", BusMediaPlayerProperties::Metadata, 0,
			SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
		SD_BUS_VTABLE_END};
	// Each step runs only if those before it succeeded, so result ends as the first negative
	// errno. The address and client mode must be set before sd_bus_start.
	int result = sd_bus_new(&fBus);
	if (result >= 0)
		result = sd_bus_set_address(fBus, address.c_str());
	if (result >= 0)
		result = sd_bus_set_bus_client(fBus, 1);
	if (result >= 0)
		result = sd_bus_start(fBus);
	if (result >= 0)
		result = sd_bus_add_object_vtable(fBus, nullptr, kPath, kInterface, kVtable, this);
	// With flags of 0 the request fails if another connection already owns the name.
	if (result >= 0)
		result = sd_bus_request_name(fBus, ("org.mpris.MediaPlayer2." + name).c_str(), 0);
	if (result < 0) {
		*error = "the test's media player cannot join the bus: " + std::string(strerror(-result));
		fBus = sd_bus_flush_close_unref(fBus);
		return false;
	}
	fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	fThread = std::thread([this] { _Run(); });
	return true;
}

void BusMediaPlayer::Stop()
{
	if (fThread.joinable()) {
		{
			// The flag is set before the wake-up, so the woken thread is sure to see it.
			std::lock_guard<std::mutex> guard(fMutex);
			fQuit = true;
		}
		uint64_t one = 1;
		ssize_t written = write(fWakeFd, &one, sizeof(one));
		(void)written;
		fThread.join();
	}
	// These come after the join, since the thread uses both. Resetting them makes a second Stop,
	// such as the destructor's, do nothing.
	if (fWakeFd >= 0) {
		close(fWakeFd);
		fWakeFd = -1;
	}
	if (fBus != nullptr)
		fBus = sd_bus_flush_close_unref(fBus);
}

void BusMediaPlayer::SetTrack(const std::string& artist, const std::string& title, bool playing)
{
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fArtist = artist;
		fTitle = title;
		fPlaying = playing;
		// A flag, not a queue: several calls before the thread wakes lead to one signal carrying
		// the latest values.
		fAnnounce = true;
	}
	uint64_t one = 1;
	ssize_t written = write(fWakeFd, &one, sizeof(one));
	(void)written;
}

int BusMediaPlayerProperties::Status(sd_bus*, const char*, const char*, const char*,
	sd_bus_message* reply, void* cookie, sd_bus_error*)
{
	BusMediaPlayer* self = (BusMediaPlayer*)cookie;
	std::lock_guard<std::mutex> guard(self->fMutex);
	return sd_bus_message_append(reply, "s", self->fPlaying ? "Playing" : "Paused");
}

int BusMediaPlayerProperties::Metadata(sd_bus*, const char*, const char*, const char*,
	sd_bus_message* reply, void* cookie, sd_bus_error*)
{
	BusMediaPlayer* self = (BusMediaPlayer*)cookie;
	std::lock_guard<std::mutex> guard(self->fMutex);
	// The 3 counts the dictionary entries, each a key, a variant's type and its value. The artist
	// is an array of strings, hence the 1 before its single element.
	return sd_bus_message_append(reply, "a{sv}", 3, "mpris:trackid", "o", "/org/zedizazi/track",
		"xesam:title", "s", self->fTitle.c_str(), "xesam:artist", "as", 1, self->fArtist.c_str());
}

void BusMediaPlayer::_Run()
{
	// Once the bus has gone, only the wake-up is waited for.
	bool connected = true;
	while (true) {
		if (connected) {
			int processed;
			// Drain the connection before polling: messages sd-bus has already read into its queue
			// would not make the descriptor readable again. 0 means nothing is left, a negative
			// result that the connection failed.
			while ((processed = sd_bus_process(fBus, nullptr)) > 0) {
			}
			connected = processed == 0;
		}
		bool announce;
		{
			std::lock_guard<std::mutex> guard(fMutex);
			if (fQuit)
				return;
			announce = fAnnounce && connected;
			fAnnounce = false;
		}
		if (announce) {
			// Called with fMutex released, because sd-bus runs the getters here to fill in the new
			// values and they take that mutex themselves.
			sd_bus_emit_properties_changed(
				fBus, kPath, kInterface, "PlaybackStatus", "Metadata", nullptr);
			sd_bus_flush(fBus);
			continue;
		}
		// poll ignores an entry whose descriptor is -1, so a lost connection leaves the eventfd
		// alone to wait on.
		pollfd fds[2] = {{fWakeFd, POLLIN, 0},
			{connected ? sd_bus_get_fd(fBus) : -1,
				connected ? (short)sd_bus_get_events(fBus) : (short)0, 0}};
		if (poll(fds, 2, -1) < 0 && errno != EINTR)
			return;
		if (fds[0].revents != 0) {
			// Reading resets the eventfd's counter to zero; otherwise the next poll would return
			// at once. The flags are checked after this, so a change announced by that wake-up is
			// not missed.
			uint64_t count;
			ssize_t got = read(fWakeFd, &count, sizeof(count));
			(void)got;
		}
	}
}
