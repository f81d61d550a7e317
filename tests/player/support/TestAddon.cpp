/* A visualization add-on for the player's tests. It writes every call it
   gets, one line each, to the file named by ZEDIZAZI_TEST_ADDON_LOG, and
   follows the script in ZEDIZAZI_TEST_ADDON_SCRIPT: actions separated by
   ';', each "N:ACTION" done right after the N-th Render (counted from 1 over
   the whole run), or "init:fail" to make Init fail, or "init:window" to make
   Init open a window. Without that it opens no window and draws nothing;
   with it, each Render asks the window's view to draw again, and the view
   fills itself with the colour of the Render's count (TestAddon.h)
   and logs whether its Draw runs on the window's own thread. Actions: "close" posts this plug-in's
   close notice, "foreign" a close notice naming another object, "key:K" forwards a key going down,
   where K is one character or space, left, right or esc. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include <VisualizationPlugin.h>

#include "TestAddon.h"

namespace {

void LogLine(const std::string& line)
{
	const char* path = getenv("ZEDIZAZI_TEST_ADDON_LOG");
	if (path == NULL)
		return;
	FILE* file = fopen(path, "a");
	if (file == NULL)
		return;
	fprintf(file, "%s\n", line.c_str());
	fclose(file);
}

class TestView : public BView {
public:
	explicit TestView(BRect frame) : BView(frame, "test view", B_FOLLOW_ALL, B_WILL_DRAW) {}

	void Draw(BRect) override
	{
		bool own = Window() != NULL && find_thread(NULL) == Window()->Thread();
		LogLine(std::string("draw ") + std::to_string(fRender)
			+ (own ? " on the window's thread" : " on another thread"));
		SetHighColor(TestAddonColor(fRender));
		FillRect(Bounds());
	}

	// Set with the window locked.
	int32 fRender = 0;
};

class TestPlugin : public VisualizationPlugin {
public:
	TestPlugin()
	{
		fName = "Test add-on";
		fAbout = "Counts what the player does.";
		const char* script = getenv("ZEDIZAZI_TEST_ADDON_SCRIPT");
		std::string text = script != NULL ? script : "";
		size_t start = 0;
		while (start < text.size()) {
			size_t end = text.find(';', start);
			if (end == std::string::npos)
				end = text.size();
			std::string item = text.substr(start, end - start);
			size_t colon = item.find(':');
			if (colon != std::string::npos) {
				std::string when = item.substr(0, colon);
				std::string action = item.substr(colon + 1);
				if (when == "init") {
					fInitFails = fInitFails || action == "fail";
					fOpensWindow = fOpensWindow || action == "window";
				} else
					fActions[atoi(when.c_str())].push_back(action);
			}
			start = end + 1;
		}
		Log("new");
	}

	~TestPlugin() override { Log("delete"); }

	bool Init() override
	{
		Log(fInitFails ? "init failed" : "init");
		if (fInitFails)
			return false;
		if (fOpensWindow) {
			fWindow = new BWindow(
				BRect(100, 100, 100 + kTestAddonWindowWidth - 1, 100 + kTestAddonWindowHeight - 1),
				TEST_ADDON_WINDOW_TITLE, B_TITLED_WINDOW, B_NOT_RESIZABLE);
			fView = new TestView(fWindow->Bounds());
			fWindow->AddChild(fView);
			fWindowMessenger = BMessenger(fWindow);
			fWindow->Show();
		}
		return true;
	}

	void Cleanup() override
	{
		Log("cleanup");
		if (fWindow != NULL && fWindowMessenger.LockTarget())
			fWindow->Quit();
		fWindow = NULL;
	}
	bool About(bool) override { return false; }
	bool Prefs(bool) override { return false; }
	uint32 GetFlags() override { return 0; }

	void SongInfo(const SongInfoStruct* info) override
	{
		Log(std::string("songinfo ") + info->songText);
	}

	bool Render(const VisAudioInfoStruct* info) override
	{
		char line[128];
		snprintf(line, sizeof(line), "render %lld %d %d %d", (long long)info->timestamp,
			(int)info->sampleRate, (int)info->rowCount, (int)info->binCount);
		Log(line);
		fRenders++;
		if (fWindow != NULL && fWindowMessenger.LockTarget()) {
			fView->fRender = fRenders;
			fView->Invalidate();
			fWindow->Unlock();
		}
		auto found = fActions.find(fRenders);
		if (found != fActions.end()) {
			for (const std::string& action : found->second)
				Act(action);
		}
		return true;
	}

private:
	void Log(const std::string& line) { LogLine(line); }

	void Post(BMessage* message)
	{
		if (fHostHandler != NULL && fHostHandler->Looper() != NULL)
			fHostHandler->Looper()->PostMessage(message, fHostHandler);
	}

	void Act(const std::string& action)
	{
		Log("act " + action);
		if (action == "close" || action == "foreign") {
			BMessage notice(VIS_CLOSE_NOTICE);
			notice.AddPointer("Object", action == "close" ? (void*)this : (void*)&fRenders);
			Post(&notice);
		} else if (action.compare(0, 4, "key:") == 0) {
			std::string name = action.substr(4);
			static const std::map<std::string, char> kNamed = {{"space", B_SPACE},
				{"left", B_LEFT_ARROW}, {"right", B_RIGHT_ARROW}, {"esc", B_ESCAPE}};
			char key = kNamed.count(name) != 0 ? kNamed.at(name) : name[0];
			char bytes[2] = {key, '\0'};
			BMessage message(B_KEY_DOWN);
			message.AddString("bytes", bytes);
			message.AddInt32("raw_char", key);
			Post(&message);
		}
	}

	bool fInitFails = false;
	bool fOpensWindow = false;
	BWindow* fWindow = NULL;
	TestView* fView = NULL;
	BMessenger fWindowMessenger;
	int32 fRenders = 0;
	std::map<int32, std::vector<std::string>> fActions;
};

}

extern "C" __attribute__((visibility("default"))) VisualizationPlugin* NewPlugin(
	PluginConstructorStruct* info)
{
	if (info != NULL)
		info->entryCode = 1;
	return new TestPlugin;
}
