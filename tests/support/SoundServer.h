#ifndef TESTS_SUPPORT_SOUND_SERVER_H
#define TESTS_SUPPORT_SOUND_SERVER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunProgram.h"
#include "TempFolder.h"

/* A sound server of the test's own: a pulseaudio daemon in the foreground,
   without the user's configuration, with one null output (kSinkName, whose
   monitor is what plays on it) and its native socket in a runtime folder of
   its own. Programs reach it, and only it, through Environment(); nothing
   starts a server by itself. Stop (or the destructor) ends it; Kill ends it
   as a crash would. */
class SoundServer {
public:
	static constexpr const char* kSinkName = "zedizazi_test";

	SoundServer() = default;
	~SoundServer();

	/* Starts the daemon, the null output at `rate` Hz with `channels`
	   channels, and waits until it answers. False, with *error saying why,
	   when it does not. */
	bool Start(std::string* error, int rate = 44100, int channels = 2);
	void Stop();
	void Kill();

	pid_t Pid() const { return fDaemon.Pid(); }
	/* The variables that point a program at this server. */
	const std::map<std::string, std::string>& Environment() const { return fEnvironment; }
	/* Points this process at the server, for in-process clients. */
	void UseInThisProcess() const;

	/* Runs one of the server's tools (pactl, paplay) against it. */
	RunResult Run(const std::vector<std::string>& argv) const;

	/* Plays `wav` on the output `sink` (kSinkName when empty) with paplay,
	   beside the test, until the returned process is ended. */
	std::unique_ptr<ChildProcess> PlayInBackground(
		const std::string& wav, const std::string& sink = std::string()) const;

	const std::string& Folder() const { return fFolder.Path(); }

private:
	TempFolder fFolder;
	ChildProcess fDaemon;
	std::map<std::string, std::string> fEnvironment;
};

/* A session bus of the test's own: a dbus-daemon with the session
   configuration, listening on a socket in a folder of its own. */
class SessionBus {
public:
	SessionBus() = default;
	~SessionBus();

	bool Start(std::string* error);
	void Stop();

	/* Its address, for DBUS_SESSION_BUS_ADDRESS. */
	const std::string& Address() const { return fAddress; }

private:
	TempFolder fFolder;
	ChildProcess fDaemon;
	std::string fAddress;
};

#endif
