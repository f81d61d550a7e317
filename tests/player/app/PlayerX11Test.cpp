/*
 * Checks the player against real X servers, from outside as a user would: its windows, exit status
 * and standard error. The fixture keeps its own connection to an Xvfb server, and most tests start
 * the player as a child process, poll the window tree until the titled window is viewable, act on
 * it by key, client message or xdotool, then wait for the exit before reading the error file. Two
 * tests instead run the plugin host or the render command inside this process, on the kit's X11
 * display. Tests that need a server that refuses clients or goes away start a private one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <KitTesting.h>

#include "AppTestSupport.h"
#include "ControlQueue.h"
#include "PluginHost.h"
#include "RenderCommand.h"
#include "WaitFor.h"
#include "XvfbServer.h"

extern char** environ;

namespace {

// Find compares window names with this title exactly, so it has to match what the add-on gives its
// window.
const char* const kTitle = "Diduvuda Vezizuda";

// The player running in the background, its standard error kept in a file.
class Player {
public:
	// `environment` is added to this process's (an empty value removes a variable).
	Player(const std::vector<std::string>& arguments, const std::string& errorPath,
		const std::map<std::string, std::string>& environment = {})
	{
		std::vector<std::string> variables;
		// Variables named in `environment` are left out here, whatever their new value, so none
		// appears twice. With {"DISPLAY", ""} the inherited DISPLAY is dropped here and the loop
		// below adds nothing back.
		for (char** variable = environ; *variable != NULL; variable++) {
			std::string entry = *variable;
			if (environment.count(entry.substr(0, entry.find('='))) == 0)
				variables.push_back(entry);
		}
		for (const auto& entry : environment) {
			if (!entry.second.empty())
				variables.push_back(entry.first + "=" + entry.second);
		}
		// The pointers lead into the strings of `variables`, which must not change or grow until
		// the spawn is done; `argv` depends on `args` in the same way.
		std::vector<char*> envp;
		for (std::string& variable : variables)
			envp.push_back(&variable[0]);
		envp.push_back(NULL);
		std::vector<std::string> args = {ZEDIZAZI_PATH};
		args.insert(args.end(), arguments.begin(), arguments.end());
		std::vector<char*> argv;
		for (std::string& arg : args)
			argv.push_back(&arg[0]);
		argv.push_back(NULL);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		// The child opens the file as its descriptor 2. O_TRUNC lets the cases of one test share a
		// path, as each start drops the lines of the player before it.
		posix_spawn_file_actions_addopen(
			&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (posix_spawn(&fPid, argv[0], &actions, NULL, argv.data(), envp.data()) != 0)
			fPid = -1;
		posix_spawn_file_actions_destroy(&actions);
	}

	~Player()
	{
		// Ends a player still running when a test returns early on a failed ASSERT, and reaps it
		// so that no zombie stays behind.
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			waitpid(fPid, NULL, 0);
		}
	}

	// The exit status once it has ended by itself (-1 for a signal or when
	// it does not end within a generous bound).
	int Wait()
	{
		int status = 0;
		// With WNOHANG, waitpid gives 0 while the player runs and its pid once it has ended, so
		// each poll returns at once and the bound holds.
		bool ended = WaitFor(
			[&] { return waitpid(fPid, &status, WNOHANG) == fPid; }, std::chrono::seconds(60));
		if (!ended)
			return -1;
		// The process is reaped and its number may be given to another one, so the destructor must
		// not signal it. After a timeout the pid is kept, and the destructor kills the player.
		fPid = -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

private:
	pid_t fPid = -1;
};

/* An X server of one test's own, which the test may end: Xvfb on a display number it picks
   itself, ended (if the test did not) when it goes out of scope. With an authorization
   file, only clients that show one of its cookies may connect. */
class PrivateXvfb {
public:
	explicit PrivateXvfb(const std::string& authorization = std::string())
	{
		// The server writes its display number to fds[1] and this process reads it from fds[0].
		int fds[2];
		if (pipe(fds) != 0)
			return;
		std::string fd = std::to_string(fds[1]);
		// Taken before the fork, so that the child can tell whether its parent is still the same.
		pid_t parent = getpid();
		fPid = fork();
		if (fPid == 0) {
			prctl(PR_SET_PDEATHSIG, SIGKILL);
			// A parent that ended before the prctl call would send no death signal any more; the
			// child then has another parent and leaves here.
			if (getppid() != parent)
				_exit(1);
			close(fds[0]);
			int null = open("/dev/null", O_RDWR);
			dup2(null, 0);
			dup2(null, 1);
			dup2(null, 2);
			// With -displayfd the server picks a free number itself and writes it with a newline
			// when it is ready. With -noreset it keeps its state when the last client disconnects.
			std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
				"1024x768x24", "-nolisten", "tcp", "-noreset"};
			if (!authorization.empty()) {
				argv.push_back("-auth");
				argv.push_back(authorization.c_str());
			}
			argv.push_back(NULL);
			execvp("Xvfb", (char* const*)argv.data());
			// Reached when Xvfb cannot be run. The exit closes the child's end of the pipe, which
			// ends the wait in the parent early.
			_exit(127);
		}
		// While this process held a writing end too, the pipe would not report a hang-up when the
		// server dies.
		close(fds[1]);
		std::string text;
		WaitFor(
			[&] {
				pollfd pfd = {fds[0], POLLIN, 0};
				char buffer[32];
				// Poll waits at most 100 ms, so control gets back to WaitFor for its time bound; a
				// blocking read would not return for a server that hangs.
				ssize_t got = poll(&pfd, 1, 100) > 0 ? read(fds[0], buffer, sizeof(buffer)) : 0;
				if (got > 0)
					text.append(buffer, (size_t)got);
				return got < 0 || text.find('\n') != std::string::npos || (pfd.revents & POLLHUP);
			},
			std::chrono::seconds(30));
		close(fds[0]);
		// "99\n" becomes ":99". Without the newline the number may be cut short, so the name stays
		// empty and callers take that as a failed start.
		if (text.find('\n') != std::string::npos)
			fName = ":" + text.substr(0, text.find('\n'));
	}

	~PrivateXvfb() { End(); }

	// ":N", or "" when it did not start.
	const std::string& Name() const { return fName; }

	void End()
	{
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			waitpid(fPid, NULL, 0);
			// Makes a second call harmless: the destructor calls End again after a test that ended
			// the server itself.
			fPid = -1;
		}
	}

private:
	pid_t fPid = -1;
	std::string fName;
};

/* An authorization file of one cookie, as xauth writes them: family, address, display
   number, the protocol's name and the cookie, each length first, in network order. */
void WriteAuthorization(const std::string& path)
{
	std::vector<uint8> bytes;
	// The length takes two bytes, the high one first: "localhost" has 9 characters, so 0, 9 and
	// then the text.
	auto field = [&](const std::string& text) {
		bytes.push_back((uint8)(text.size() >> 8));
		bytes.push_back((uint8)text.size());
		bytes.insert(bytes.end(), text.begin(), text.end());
	};
	// FamilyLocal.
	bytes.push_back(1);
	// The family is a plain 16-bit number without a length before it: 1 * 256 + 0 = 256.
	bytes.push_back(0);
	field("localhost");
	field("0");
	field("MIT-MAGIC-COOKIE-1");
	// The cookie is the 16 characters' own bytes, not hex digits to be decoded.
	field("0123456789abcdef");
	WriteFile(path, bytes);
}

/* A display number no server listens on. */
std::string FreeDisplay()
{
	// Goes down from 4095 to 1001, away from the low numbers that servers usually take. A number
	// counts as free when neither its socket nor its lock file is found; if none is, the result is
	// empty.
	for (int number = 4095; number > 1000; number--) {
		struct stat info;
		std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
		std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
		if (stat(socket.c_str(), &info) != 0 && stat(lock.c_str(), &info) != 0)
			return ":" + std::to_string(number);
	}
	return "";
}

class PlayerX11Test : public testing::Test {
protected:
	void SetUp() override
	{
		std::string error;
		// A machine without a working Xvfb skips these tests instead of failing them. TearDown
		// runs all the same, with fDisplay still NULL.
		if (!XvfbServer::Start("1024x768x24", &error))
			GTEST_SKIP() << error;
		fDisplay = XOpenDisplay(XvfbServer::Display().c_str());
		ASSERT_NE(fDisplay, nullptr);
		// The player must find the sound server missing at once.
		setenv("PULSE_SERVER", "unix:/nonexistent/zedizazi-test", 1);
	}

	void TearDown() override
	{
		if (fDisplay != NULL) {
			// Removes the density a test may have set, which would otherwise scale the windows of
			// later players on this server. It needs the connection, so it comes before the close.
			SetResources("");
			XCloseDisplay(fDisplay);
		}
	}

	// Sets this process's display to the X server; false when the kit has
	// no X11 display built in.
	bool UseX11()
	{
		// False makes the calling test skip, since a kit without this display is not an error of
		// the player.
		if (kit::SetDisplay("x11") != B_OK)
			return false;
		return strcmp(kit::DisplayName(), "x11") == 0;
	}

	std::string Name(::Display* connection, Window window)
	{
		Atom utf8 = XInternAtom(connection, "UTF8_STRING", False);
		Atom netName = XInternAtom(connection, "_NET_WM_NAME", False);
		Atom type;
		int format;
		unsigned long count;
		unsigned long after;
		unsigned char* data = NULL;
		std::string name;
		// The length of 1024 counts 32-bit units, so up to 4096 bytes of title are read. A window
		// without the property gives an empty name.
		if (XGetWindowProperty(connection, window, netName, 0, 1024, False, utf8, &type, &format,
				&count, &after, &data)
				== Success
			&& data != NULL) {
			name.assign(reinterpret_cast<char*>(data), count);
		}
		if (data != NULL)
			XFree(data);
		return name;
	}

	// The mapped window titled `title` on the connection's server, searched from the root,
	// or 0.
	Window Find(::Display* connection, const char* title, Window parent = 0)
	{
		// Zero stands for the root, where the search starts; the recursion passes each child as
		// the new parent. It goes depth first, so the window is also found inside another one,
		// such as a window manager's frame.
		if (parent == 0)
			parent = DefaultRootWindow(connection);
		Window root;
		Window up;
		Window* children = NULL;
		unsigned int count = 0;
		if (!XQueryTree(connection, parent, &root, &up, &children, &count))
			return 0;
		Window found = 0;
		for (unsigned int i = 0; i < count && found == 0; i++) {
			XWindowAttributes attributes;
			// A window with the right title that is not viewable yet does not count, so callers
			// that poll get it once it is really on the screen.
			if (Name(connection, children[i]) == title
				&& XGetWindowAttributes(connection, children[i], &attributes)
				&& attributes.map_state == IsViewable) {
				found = children[i];
			} else {
				found = Find(connection, title, children[i]);
			}
		}
		if (children != NULL)
			XFree(children);
		return found;
	}

	Window WaitForWindow(::Display* connection = NULL)
	{
		Window window = 0;
		// The player needs time to start and open its window. After 60 seconds without one the
		// result is 0, which callers assert against.
		WaitFor(
			[&] {
				window = Find(connection != NULL ? connection : fDisplay, kTitle);
				return window != 0;
			},
			std::chrono::seconds(60));
		return window;
	}

	void SendDeleteWindow(Window window, ::Display* connection = NULL)
	{
		if (connection == NULL)
			connection = fDisplay;
		XEvent event = {};
		// The message a window manager sends for the close box: a request the client handles
		// itself, unlike destroying the window from outside.
		event.xclient.type = ClientMessage;
		event.xclient.window = window;
		event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
		event.xclient.format = 32;
		event.xclient.data.l[0] = (long)XInternAtom(connection, "WM_DELETE_WINDOW", False);
		event.xclient.data.l[1] = CurrentTime;
		// With an empty event mask the server delivers the event to the client that created the
		// window.
		XSendEvent(connection, window, False, NoEventMask, &event);
		// Callers go on to wait for a process and may make no further X call that would send the
		// buffered request.
		XFlush(connection);
	}

	// Sets the server's resource database (RESOURCE_MANAGER on the root), as xrdb does.
	void SetResources(const std::string& resources)
	{
		Window root = DefaultRootWindow(fDisplay);
		Atom name = XInternAtom(fDisplay, "RESOURCE_MANAGER", False);
		// An empty string removes the property, so the server looks as if no resources had been
		// loaded.
		if (resources.empty()) {
			XDeleteProperty(fDisplay, root, name);
		} else {
			XChangeProperty(fDisplay, root, name, XA_STRING, 8, PropModeReplace,
				(const unsigned char*)resources.data(), (int)resources.size());
		}
		// Waits until the server has handled the change. The player reads over another connection,
		// and started right after a mere flush it could still see the old value.
		XSync(fDisplay, False);
	}

	::Display* fDisplay = NULL;
	// Outlives the players, which are locals of the test bodies and so have ended before the
	// folder goes.
	TempFolder fFolder;
};

}

TEST_F(PlayerX11Test, TheWindowIsShownWhereAndAsTheAddOnMadeItAndAKeyQuits)
{
	if (!UseX11())
		GTEST_SKIP() << "the kit has no X11 display";
	// A minute of sound, so that the player is still playing when the key arrives.
	WriteWav(fFolder / "long.wav", 48000 * 60);
	Player player(
		{"play", fFolder / "long.wav", "--display", "x11", "--fps", "30"}, fFolder / "err");
	Window window = WaitForWindow();
	ASSERT_NE(window, 0u);

	XWindowAttributes attributes;
	ASSERT_TRUE(XGetWindowAttributes(fDisplay, window, &attributes));
	EXPECT_EQ(attributes.width, 250);
	EXPECT_EQ(attributes.height, 100);
	int x = 0;
	int y = 0;
	Window child;
	// The attributes give a position relative to the parent window; translating the corner (0, 0)
	// to the root gives the place on the screen.
	XTranslateCoordinates(fDisplay, window, DefaultRootWindow(fDisplay), 0, 0, &x, &y, &child);
	EXPECT_EQ(x, 100);
	EXPECT_EQ(y, 100);

	// A real key press, typed into the focused window.
	XSetInputFocus(fDisplay, window, RevertToParent, CurrentTime);
	KeyCode q = XKeysymToKeycode(fDisplay, XK_q);
	XTestFakeKeyEvent(fDisplay, q, True, CurrentTime);
	XTestFakeKeyEvent(fDisplay, q, False, CurrentTime);
	XFlush(fDisplay);
	EXPECT_EQ(player.Wait(), 0);
	// Only the line that the sound is off.
	std::vector<std::string> lines = ReadLines(fFolder / "err");
	// Audio is left on in this test and PULSE_SERVER points nowhere, hence the one line. Only its
	// start is compared, as the reason after it may vary.
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].rfind("zedizazi: audio is off", 0), 0u) << lines[0];
}

TEST_F(PlayerX11Test, TheCloseBoxEndsThePlayerCleanly)
{
	if (!UseX11())
		GTEST_SKIP() << "the kit has no X11 display";
	WriteWav(fFolder / "long.wav", 48000 * 60);
	Player player(
		{"play", fFolder / "long.wav", "--display", "x11", "--no-audio"}, fFolder / "err");
	Window window = WaitForWindow();
	ASSERT_NE(window, 0u);
	SendDeleteWindow(window);
	EXPECT_EQ(player.Wait(), 0);
	EXPECT_TRUE(ReadLines(fFolder / "err").empty());
}

TEST_F(PlayerX11Test, TheCloseBoxGivesOneCloseNotice)
{
	if (!UseX11())
		GTEST_SKIP() << "the kit has no X11 display";
	ControlQueue queue;
	PluginHost host(&queue);
	ASSERT_EQ(host.Load(ZEV_AVEDEDER_PATH), B_OK) << host.ErrorMessage();
	Window window = WaitForWindow();
	ASSERT_NE(window, 0u);
	SendDeleteWindow(window);
	// Waits for the close to take effect before Unload, so that the window is gone because of the
	// message and not because of the unloading.
	ASSERT_TRUE(WaitFor([] { return kit::CountWindows() == 0; }));
	host.Unload();
	std::vector<PlayerEvent> events;
	PlayerEvent event;
	while (queue.Take(&event))
		events.push_back(event);
	// Comparing the whole list makes a second close notice fail as well as a missing one.
	EXPECT_EQ(events, std::vector<PlayerEvent>{kCloseEvent});
}

TEST_F(PlayerX11Test, TheScreenShowsExactlyWhatAHeadlessRenderDraws)
{
	if (!UseX11())
		GTEST_SKIP() << "the kit has no X11 display";
	std::vector<uint8> rows;
	// Five frames of 2 * 76 = 152 bytes, each different, so that a frame shown late or twice is
	// noticed. Frame 1, byte 40 is (280 + 45) % 256 = 69.
	for (int32 f = 0; f < 5; f++) {
		for (int32 b = 0; b < 2 * 76; b++)
			rows.push_back((uint8)((b * 7 + f * 45) % 256));
	}
	WriteFile(fFolder / "rows", rows);
	mkdir((fFolder / "headless").c_str(), 0755);
	mkdir((fFolder / "x11").c_str(), 0755);
	RunResult headless = RunPlayer({"render", "--spectrum", fFolder / "rows", "--rows", "2",
		"--song-name", "On the screen", "-o", fFolder / "headless/", "--quiet"});
	ASSERT_EQ(headless.exitCode, 0) << headless.err;

	// The same render in this process, read back from the X server's screen.
	RenderOptions options;
	options.spectrumPath = fFolder / "rows";
	options.rowCount = 2;
	options.hasSongName = true;
	options.songName = "On the screen";
	options.output = fFolder / "x11/";
	options.addonPath = ZEV_AVEDEDER_PATH;
	options.quiet = true;
	// Leaves the render on the X11 display that UseX11 chose for this process.
	options.forceHeadless = false;
	ASSERT_EQ(RenderCommand(options).Run(), 0);

	for (int32 n = 1; n <= 5; n++) {
		char name[32];
		snprintf(name, sizeof(name), "/frame-%06d.png", n);
		Picture expected;
		Picture shown;
		ASSERT_TRUE(ReadPng(fFolder / "headless" + name, &expected)) << name;
		ASSERT_TRUE(ReadPng(fFolder / "x11" + name, &shown)) << name;
		// Equal sizes are asserted first, because the loop below uses one index for both pictures.
		ASSERT_EQ(shown.width, expected.width);
		ASSERT_EQ(shown.height, expected.height);
		size_t differing = 0;
		for (size_t i = 0; i < shown.pixels.size(); i++)
			differing += shown.pixels[i] != expected.pixels[i];
		EXPECT_EQ(differing, 0u) << name;
	}
}

TEST_F(PlayerX11Test, AskedForAWindowAndGivenNoneItSaysWhyAndPlaysNothing)
{
	// Ten minutes: a player that went on without its window would not end within the
	// bound.
	WriteWav(fFolder / "long.wav", 48000 * 600);
	const std::string free = FreeDisplay();
	ASSERT_FALSE(free.empty());
	WriteAuthorization(fFolder / "cookies");
	// This server wants the cookie, while the players below get an XAUTHORITY naming a file that
	// is not there, so it refuses them.
	PrivateXvfb guarded(fFolder / "cookies");
	const std::string& refusing = guarded.Name();
	ASSERT_FALSE(refusing.empty());
	struct Case {
		const char* name;
		std::vector<std::string> options;
		std::string display; // "" unsets it
		std::string line;
	};
	const Case cases[] = {
		{"x11 without a server", {"--display", "x11"}, free,
			"zedizazi: cannot open the X display '" + free + "': no X server answers there"},
		{"the default without a server", {}, free,
			"zedizazi: cannot open the X display '" + free + "': no X server answers there"},
		{"x11 without DISPLAY", {"--display", "x11"}, "",
			"zedizazi: cannot open the X display: DISPLAY is not set"},
		{"the default without DISPLAY", {}, "",
			"zedizazi: no X display to show the window on (DISPLAY is not set); --display "
			"headless plays without a window"},
		// The server's reason in the player's line, not as a raw line of the X libraries.
		{"a server that refuses", {}, refusing,
			"zedizazi: cannot open the X display '" + refusing
				+ "': Authorization required, but no authorization protocol specified"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> arguments = {"play", fFolder / "long.wav", "--no-audio"};
		arguments.insert(arguments.end(), c.options.begin(), c.options.end());
		// An empty display makes the Player constructor drop DISPLAY instead of setting it to an
		// empty string.
		Player player(arguments, fFolder / "err",
			{{"DISPLAY", c.display}, {"XAUTHORITY", fFolder / "no-cookies"}});
		EXPECT_EQ(player.Wait(), 1);
		EXPECT_EQ(ReadLines(fFolder / "err"), std::vector<std::string>{c.line});
	}
}

TEST_F(PlayerX11Test, AWindowLostWhilePlayingEndsThePlayerAsAClose)
{
	if (!UseX11())
		GTEST_SKIP() << "the kit has no X11 display";
	WriteWav(fFolder / "long.wav", 48000 * 600);
	enum Loss { kCloseBox, kDestroyed, kClientKilled, kServerEnded };
	struct Case {
		const char* name;
		Loss loss;
		// Decides both expectations: a window lost alone ends the player with 0 and no output, a
		// lost connection with 1 and one line.
		bool connectionLost;
	};
	const Case cases[] = {
		{"the close box", kCloseBox, false},
		{"xdotool windowclose", kDestroyed, false},
		{"xdotool windowkill", kClientKilled, true},
		{"the server ended", kServerEnded, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Each case gets a new server, as the last one ends it. Being declared before the player,
		// it also outlives it when a case returns early.
		PrivateXvfb server;
		ASSERT_FALSE(server.Name().empty());
		::Display* connection = NULL;
		ASSERT_TRUE(WaitFor([&] {
			connection = XOpenDisplay(server.Name().c_str());
			return connection != NULL;
		}));
		Player player({"play", fFolder / "long.wav", "--no-audio"}, fFolder / "err",
			{{"DISPLAY", server.Name()}});
		Window window = WaitForWindow(connection);
		ASSERT_NE(window, 0u);
		std::string id = std::to_string(window);
		std::map<std::string, std::string> environment = {{"DISPLAY", server.Name()}};
		switch (c.loss) {
			case kCloseBox:
				SendDeleteWindow(window, connection);
				break;
			case kDestroyed:
				// Destroys the window but leaves the player's connection open, so this still
				// counts as a close.
				EXPECT_EQ(RunProgram({"xdotool", "windowclose", id}, environment).exitCode, 0);
				break;
			case kClientKilled:
				// Makes the server cut the connection of the client that owns the window.
				EXPECT_EQ(RunProgram({"xdotool", "windowkill", id}, environment).exitCode, 0);
				break;
			case kServerEnded:
				// The test's own connection goes first: Xlib would end this process too.
				XCloseDisplay(connection);
				// Keeps the end of the loop from closing the connection a second time.
				connection = NULL;
				server.End();
				break;
		}
		std::vector<std::string> expected;
		if (c.connectionLost)
			expected.push_back(
				"zedizazi: lost the connection to the X display '" + server.Name() + "'");
		EXPECT_EQ(player.Wait(), c.connectionLost ? 1 : 0);
		EXPECT_EQ(ReadLines(fFolder / "err"), expected);
		if (connection != NULL)
			XCloseDisplay(connection);
	}
}

TEST_F(PlayerX11Test, TheWindowIsShownAtTheScaleAskedForOrTheServersDensity)
{
	if (!UseX11())
		GTEST_SKIP() << "the kit has no X11 display";
	WriteWav(fFolder / "long.wav", 48000 * 600);
	struct Case {
		const char* name;
		std::string resources;
		std::vector<std::string> options;
		int scale;
	};
	// The density counts in steps of 96 dpi: 192 / 96 = 2, and 144 / 96 = 1.5 is shown at 2. A
	// --scale option wins over it, so 1 at 192 dpi stays 1.
	const Case cases[] = {
		{"no resources", "", {}, 1},
		{"96 dpi", "Xft.antialias:\t1\nXft.dpi:\t96\n", {}, 1},
		{"144 dpi", "Xft.dpi:\t144\n", {}, 2},
		{"192 dpi", "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", {}, 2},
		{"asked for 3", "", {"--scale", "3"}, 3},
		{"asked for 1 at 192 dpi", "Xft.dpi:\t192\n", {"--scale", "1"}, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Set before the player starts; the empty cases also clear what the case before them left.
		SetResources(c.resources);
		std::vector<std::string> arguments = {"play", fFolder / "long.wav", "--no-audio"};
		arguments.insert(arguments.end(), c.options.begin(), c.options.end());
		Player player(arguments, fFolder / "err");
		Window window = WaitForWindow();
		ASSERT_NE(window, 0u);
		XWindowAttributes attributes;
		ASSERT_TRUE(XGetWindowAttributes(fDisplay, window, &attributes));
		EXPECT_EQ(attributes.width, 250 * c.scale);
		EXPECT_EQ(attributes.height, 100 * c.scale);
		int x = 0;
		int y = 0;
		Window child;
		XTranslateCoordinates(fDisplay, window, DefaultRootWindow(fDisplay), 0, 0, &x, &y, &child);
		// The position scales along with the size: at scale 3 the window is 750 by 300 and stands
		// at (300, 300).
		EXPECT_EQ(x, 100 * c.scale);
		EXPECT_EQ(y, 100 * c.scale);
		SendDeleteWindow(window);
		EXPECT_EQ(player.Wait(), 0);
		EXPECT_TRUE(ReadLines(fFolder / "err").empty());
		// Gone from the screen before the next case looks for its window.
		ASSERT_TRUE(WaitFor([&] { return Find(fDisplay, kTitle) == 0; }));
	}
}
