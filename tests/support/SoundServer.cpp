/*
 * Runs a private pulseaudio and a private dbus-daemon as child processes, with their sockets and
 * logs in temporary folders. Each Start launches the daemon, then waits for a sign that it is
 * ready or has ended early, and puts the log into *error if it did not come up. SoundServer::Start
 * also fills the environment that its clients get, so it has to come before Run, PlayInBackground
 * and UseInThisProcess.
 */
#include "SoundServer.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Files.h"
#include "WaitFor.h"

SoundServer::~SoundServer()
{
	// Members are destroyed in reverse order after this, so fDaemon's destructor reaps a daemon
	// that Stop had to kill before fFolder goes.
	Stop();
}

bool SoundServer::Start(std::string* error, int rate, int channels)
{
	const std::string runtime = fFolder / "run";
	const std::string home = fFolder / "home";
	mkdir(runtime.c_str(), 0700);
	mkdir(home.c_str(), 0700);
	const std::string socket = runtime + "/native";
	// Clients never start a server of their own, whatever they are.
	const std::string clientConfig = fFolder / "client.conf";
	WriteText(clientConfig, "autospawn = no\n");
	fEnvironment = {{"PULSE_SERVER", "unix:" + socket}, {"XDG_RUNTIME_DIR", runtime},
		{"PULSE_RUNTIME_PATH", runtime + "/pulse"}, {"HOME", home},
		{"PULSE_CLIENTCONFIG", clientConfig}, {"PULSE_STATE_PATH", home + "/state"}};

	std::string sink = std::string("module-null-sink sink_name=") + kSinkName
		+ " rate=" + std::to_string(rate) + " channels=" + std::to_string(channels);
	std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
	// With -n the default startup script is not read, so the two -L modules are the ones loaded;
	// an idle time of -1 keeps the daemon alive while no client is connected.
	if (!fDaemon.Start({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
						   "--disable-shm=yes", "--log-target=stderr", "-L", sink, "-L", native},
			fEnvironment, "", fFolder / "daemon.log", error))
		return false;
	// The socket appears once the modules are loaded.
	struct stat st;
	// Watching the daemon as well ends the wait early when it dies. That also makes the condition
	// true, hence the second look at Running.
	if (!WaitFor([&] { return stat(socket.c_str(), &st) == 0 || !fDaemon.Running(); })
		|| !fDaemon.Running()) {
		*error = "pulseaudio did not start: " + ReadText(fFolder / "daemon.log");
		return false;
	}
	RunResult info = Run({"pactl", "info"});
	if (info.exitCode != 0) {
		*error = "pulseaudio does not answer: " + info.err;
		return false;
	}
	return true;
}

void SoundServer::Stop()
{
	if (!fDaemon.Running())
		return;
	fDaemon.Signal(SIGTERM);
	int status;
	if (!fDaemon.Wait(&status))
		fDaemon.Signal(SIGKILL);
}

void SoundServer::Kill()
{
	fDaemon.Signal(SIGKILL);
	int status;
	// Reaps the daemon, so that a later Stop finds it no longer running and returns at once.
	fDaemon.Wait(&status);
}

void SoundServer::UseInThisProcess() const
{
	// Replaces values already set and does not put them back; they stay for the rest of the
	// process.
	for (const auto& [name, value] : fEnvironment)
		setenv(name.c_str(), value.c_str(), 1);
}

RunResult SoundServer::Run(const std::vector<std::string>& argv) const
{
	return RunProgram(argv, fEnvironment);
}

std::unique_ptr<ChildProcess> SoundServer::PlayInBackground(
	const std::string& wav, const std::string& sink) const
{
	std::unique_ptr<ChildProcess> player(new ChildProcess);
	std::string error;
	// Null means that the fork failed. A missing paplay still gives a process, one that exits with
	// 127. Destroying the returned object kills the player.
	if (!player->Start(
			{"paplay", "--device=" + (sink.empty() ? std::string(kSinkName) : sink), wav},
			fEnvironment, "", "", &error))
		return nullptr;
	return player;
}

SessionBus::~SessionBus()
{
	Stop();
}

bool SessionBus::Start(std::string* error)
{
	const std::string socket = fFolder / "bus";
	const std::string addressFile = fFolder / "address";
	if (!fDaemon.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
						   "--address=unix:path=" + socket, "--print-address=1"},
			{}, addressFile, fFolder / "daemon.log", error))
		return false;
	// The address is printed once the daemon listens.
	if (!WaitFor([&] {
			std::string text = ReadText(addressFile);
			// The newline shows that the address is complete; without this test, a half-written
			// line could be taken.
			return text.find('\n') != std::string::npos || !fDaemon.Running();
		})
		|| !fDaemon.Running()) {
		*error = "dbus-daemon did not start: " + ReadText(fFolder / "daemon.log");
		return false;
	}
	fAddress = ReadText(addressFile);
	fAddress.erase(fAddress.find('\n'));
	return true;
}

void SessionBus::Stop()
{
	if (!fDaemon.Running())
		return;
	fDaemon.Signal(SIGTERM);
	int status;
	if (!fDaemon.Wait(&status))
		fDaemon.Signal(SIGKILL);
}
