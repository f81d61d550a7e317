/*
 * Tests the player against a real X server, both as a separate process and with the kit inside
 * this one. The test's own Xlib connection finds the window by its title, reads its place and
 * sends it keys or close requests; the outcome is read from the exit status, the error file, the
 * event queue or the pictures written. The fixture starts the server and connects before each
 * test, and a test skips itself where the server or the kit's X11 display is not to be had.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Handed to posix_spawn, so the player inherits this process's variables, among them the
// PULSE_SERVER that SetUp sets.
extern char** environ;

namespace {

const char* const kTitle = "Diduvuda Vezizuda";

// The player running in the background, its standard error kept in a file.
class Player {
public:
	Player(const std::vector<std::string>& arguments, const std::string& errorPath)
	{
		std::vector<std::string> args = {ZEDIZAZI_PATH};
		args.insert(args.end(), arguments.begin(), arguments.end());
		// posix_spawn wants writable strings and a NULL at the end. The pointers lead into args,
		// which must not change once they are taken.
		std::vector<char*> argv;
		for (std::string& arg : args)
			argv.push_back(&arg[0]);
		argv.push_back(NULL);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(
			&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (posix_spawn(&fPid, argv[0], &actions, NULL, argv.data(), environ) != 0)
			fPid = -1;
		posix_spawn_file_actions_destroy(&actions);
	}

	// A player still running when its test ends, as after a failed assertion, is killed and then
	// reaped, so that no zombie stays.
	~Player()
	{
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
		// With WNOHANG waitpid returns 0 while the player runs, which lets WaitFor poll and give
		// up at the bound.
		bool ended = WaitFor(
			[&] { return waitpid(fPid, &status, WNOHANG) == fPid; }, std::chrono::seconds(60));
		if (!ended)
			return -1;
		// The process is reaped by now and its number may be given to another, so the destructor
		// must not signal it.
		fPid = -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

private:
	pid_t fPid = -1;
};

class PlayerX11Test : public testing::Test {
protected:
	void SetUp() override
	{
		std::string error;
		if (!XvfbServer::Start("1024x768x24", &error))
			GTEST_SKIP() << error;
		fDisplay = XOpenDisplay(XvfbServer::Display().c_str());
		ASSERT_NE(fDisplay, nullptr);
		// The player must find the sound server missing at once.
		setenv("PULSE_SERVER", "unix:/nonexistent/zedizazi-test", 1);
	}

	void TearDown() override
	{
		// TearDown runs even when SetUp skipped or failed, and then there may be no connection to
		// close.
		if (fDisplay != NULL)
			XCloseDisplay(fDisplay);
	}

	// Sets this process's display to the X server; false when the kit has
	// no X11 display built in.
	bool UseX11()
	{
		if (kit::SetDisplay("x11") != B_OK)
			return false;
		return strcmp(kit::DisplayName(), "x11") == 0;
	}

	std::string Name(Window window)
	{
		Atom utf8 = XInternAtom(fDisplay, "UTF8_STRING", False);
		Atom netName = XInternAtom(fDisplay, "_NET_WM_NAME", False);
		Atom type;
		int format;
		unsigned long count;
		unsigned long after;
		unsigned char* data = NULL;
		std::string name;
		// The length counts 32-bit units, so up to 4096 bytes of title are read. A window without
		// the property still gives Success, but with nothing in it, and the name stays empty.
		if (XGetWindowProperty(fDisplay, window, netName, 0, 1024, False, utf8, &type, &format,
				&count, &after, &data)
				== Success
			&& data != NULL) {
			name.assign(reinterpret_cast<char*>(data), count);
		}
		if (data != NULL)
			XFree(data);
		return name;
	}

	// The mapped window titled `title`, searched from the root, or 0.
	Window Find(const char* title, Window parent = 0)
	{
		if (parent == 0)
			parent = DefaultRootWindow(fDisplay);
		Window root;
		Window up;
		Window* children = NULL;
		unsigned int count = 0;
		if (!XQueryTree(fDisplay, parent, &root, &up, &children, &count))
			return 0;
		Window found = 0;
		for (unsigned int i = 0; i < count && found == 0; i++) {
			XWindowAttributes attributes;
			// IsViewable also needs each ancestor to be mapped, so a window that is titled but not
			// yet shown is passed over and WaitForWindow polls on.
			if (Name(children[i]) == title
				&& XGetWindowAttributes(fDisplay, children[i], &attributes)
				&& attributes.map_state == IsViewable) {
				found = children[i];
			} else {
				found = Find(title, children[i]);
			}
		}
		if (children != NULL)
			XFree(children);
		return found;
	}

	// The player opens its window in its own time, so the tree is searched again and again; 0
	// means that none came within a minute.
	Window WaitForWindow()
	{
		Window window = 0;
		WaitFor(
			[&] {
				window = Find(kTitle);
				return window != 0;
			},
			std::chrono::seconds(60));
		return window;
	}

	// Asks as a window manager does when the close box is clicked. The window's owner decides what
	// follows, whereas XDestroyWindow would leave it no say.
	void SendDeleteWindow(Window window)
	{
		XEvent event = {};
		event.xclient.type = ClientMessage;
		event.xclient.window = window;
		event.xclient.message_type = XInternAtom(fDisplay, "WM_PROTOCOLS", False);
		event.xclient.format = 32;
		event.xclient.data.l[0] = (long)XInternAtom(fDisplay, "WM_DELETE_WINDOW", False);
		event.xclient.data.l[1] = CurrentTime;
		XSendEvent(fDisplay, window, False, NoEventMask, &event);
		// The event sits in Xlib's buffer until flushed, and the callers go on to wait without
		// another call on this connection.
		XFlush(fDisplay);
	}

	::Display* fDisplay = NULL;
	TempFolder fFolder;
};

}

TEST_F(PlayerX11Test, TheWindowIsShownWhereAndAsTheAddOnMadeItAndAKeyQuits)
{
	if (!UseX11())
		GTEST_SKIP() << "the kit has no X11 display";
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
	// The position in the attributes is relative to the parent, so the window's origin is
	// translated to the root to get its place on the screen.
	XTranslateCoordinates(fDisplay, window, DefaultRootWindow(fDisplay), 0, 0, &x, &y, &child);
	EXPECT_EQ(x, 100);
	EXPECT_EQ(y, 100);

	// A real key press, typed into the focused window.
	XSetInputFocus(fDisplay, window, RevertToParent, CurrentTime);
	// XTest takes keycodes, which depend on the server's keymap, so the code for q is looked up
	// first.
	KeyCode q = XKeysymToKeycode(fDisplay, XK_q);
	XTestFakeKeyEvent(fDisplay, q, True, CurrentTime);
	XTestFakeKeyEvent(fDisplay, q, False, CurrentTime);
	XFlush(fDisplay);
	EXPECT_EQ(player.Wait(), 0);
	// Only the line that the sound is off.
	std::vector<std::string> lines = ReadLines(fFolder / "err");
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
	// With --no-audio there is no line about missing sound to allow for.
	EXPECT_TRUE(ReadLines(fFolder / "err").empty());
}

TEST_F(PlayerX11Test, TheCloseBoxGivesOneCloseNotice)
{
	if (!UseX11())
		GTEST_SKIP() << "the kit has no X11 display";
	// Declared before the host, and so destroyed after it, because the host is given its address.
	ControlQueue queue;
	PluginHost host(&queue);
	ASSERT_EQ(host.Load(ZEV_AVEDEDER_PATH), B_OK) << host.ErrorMessage();
	Window window = WaitForWindow();
	ASSERT_NE(window, 0u);
	SendDeleteWindow(window);
	ASSERT_TRUE(WaitFor([] { return kit::CountWindows() == 0; }));
	host.Unload();
	std::vector<PlayerEvent> events;
	PlayerEvent event;
	// Drained to the end, so that a second notice would show as an extra element.
	while (queue.Take(&event))
		events.push_back(event);
	EXPECT_EQ(events, std::vector<PlayerEvent>{kCloseEvent});
}

TEST_F(PlayerX11Test, TheScreenShowsExactlyWhatAHeadlessRenderDraws)
{
	if (!UseX11())
		GTEST_SKIP() << "the kit has no X11 display";
	std::vector<uint8> rows;
	for (int32 f = 0; f < 5; f++) {
		// Two rows of 76 bins make a frame. Bin 100 of frame 2 is 700 + 90 = 790, which wraps to
		// 22.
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
	// Leaves the render on the X11 display that UseX11 chose; otherwise two headless renders would
	// be compared.
	options.forceHeadless = false;
	ASSERT_EQ(RenderCommand(options).Run(), 0);

	for (int32 n = 1; n <= 5; n++) {
		char name[32];
		snprintf(name, sizeof(name), "/frame-%06d.png", n);
		Picture expected;
		Picture shown;
		// The / binds before the +, so name, which begins with a slash, is appended to the
		// finished folder path.
		ASSERT_TRUE(ReadPng(fFolder / "headless" + name, &expected)) << name;
		ASSERT_TRUE(ReadPng(fFolder / "x11" + name, &shown)) << name;
		// Equal sizes keep the loop over shown's pixels within expected's.
		ASSERT_EQ(shown.width, expected.width);
		ASSERT_EQ(shown.height, expected.height);
		size_t differing = 0;
		for (size_t i = 0; i < shown.pixels.size(); i++)
			differing += shown.pixels[i] != expected.pixels[i];
		EXPECT_EQ(differing, 0u) << name;
	}
}
