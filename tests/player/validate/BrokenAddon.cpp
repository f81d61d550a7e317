/* A small add-on that keeps the host contract, built once as it is and once
   per fault it can be made to have (BROKEN_ADDON_FAULT, one of the Fault
   values below), so that each build breaks exactly one rule:

   kCrashOnZeroRows   Render reads the first bin even when there are no rows.
   kHangInCleanup     a second Cleanup waits for a worker that is gone.
   kLeakThread        Init starts a thread that nothing ever ends.
   kTwoCloseNotices   closing the window posts the close notice twice.
   kReadPastSong      SongInfo takes the name up to its zero byte, wherever
					  that is.
   kWriteRows         Render fades the host's rows in place.
   kTouchRecord       NewPlugin clears the constructor record's reserved words.
   kNoEntry           no NewPlugin.

   Every build says hello on standard output when it is made. */

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

#include <VisualizationPlugin.h>

namespace {

enum Fault {
	kNone,
	kCrashOnZeroRows,
	kHangInCleanup,
	kLeakThread,
	kTwoCloseNotices,
	kReadPastSong,
	kWriteRows,
	kTouchRecord,
	kNoEntry
};

// What a leaked thread waits on: never signalled, never destroyed.
struct Forever {
	std::mutex mutex;
	std::condition_variable never;

	void Wait()
	{
		std::unique_lock<std::mutex> lock(mutex);
		never.wait(lock, [] { return false; });
	}
};

const Fault kFault = BROKEN_ADDON_FAULT;

void Post(VisualizationPlugin* plugin, BMessage* message)
{
	BHandler* handler = plugin->fHostHandler;
	if (handler != NULL && handler->Looper() != NULL)
		handler->Looper()->PostMessage(message, handler);
}

class BarsView : public BView {
public:
	BarsView(BRect frame, VisualizationPlugin* plugin)
		: BView(frame, "bars", B_FOLLOW_ALL, B_WILL_DRAW), fPlugin(plugin)
	{
	}

	void Draw(BRect) override
	{
		SetHighColor(0, 0, 0);
		FillRect(Bounds());
		SetHighColor(96, 128, 255);
		for (int b = 0; b < VIS_SPECTRUM_BINS; b++)
			FillRect(BRect(b * 2, 99 - fLevels[b] * 99 / 255, b * 2 + 1, 99));
	}

	// Forwarded as they are, with every field.
	void KeyDown(const char*, int32) override { Post(fPlugin, Window()->CurrentMessage()); }

	// Set with the window locked.
	uint8 fLevels[VIS_SPECTRUM_BINS] = {};

private:
	VisualizationPlugin* fPlugin;
};

class BarsWindow : public BWindow {
public:
	explicit BarsWindow(VisualizationPlugin* plugin)
		: BWindow(BRect(100, 100, 251, 199), "Broken bars", B_TITLED_WINDOW, B_NOT_RESIZABLE),
		  fPlugin(plugin)
	{
		fView = new BarsView(Bounds(), plugin);
		AddChild(fView);
		fView->MakeFocus(true);
	}

	bool QuitRequested() override
	{
		BMessage notice(VIS_CLOSE_NOTICE);
		notice.AddPointer("Object", fPlugin);
		Post(fPlugin, &notice);
		if (kFault == kTwoCloseNotices)
			Post(fPlugin, &notice);
		return true;
	}

	BarsView* View() const { return fView; }

private:
	VisualizationPlugin* fPlugin;
	BarsView* fView;
};

class BrokenPlugin : public VisualizationPlugin {
public:
	BrokenPlugin()
	{
		fName = "Broken bars";
		fAbout = "Bars, with one fault chosen when it is built.";
		// Chatter on standard output, which must not reach the validator's
		// report.
		printf("broken bars: made\n");
		fflush(stdout);
	}

	~BrokenPlugin() override
	{
		if (fRunning)
			Cleanup();
	}

	bool Init() override
	{
		fWindow = new BarsWindow(this);
		fMessenger = BMessenger(fWindow);
		fWindow->Show();
		fRunning = true;
		if (kFault == kLeakThread) {
			Forever* forever = new Forever;
			std::thread([forever] { forever->Wait(); }).detach();
		}
		return true;
	}

	void Cleanup() override
	{
		if (!fRunning) {
			if (kFault == kHangInCleanup && fCleanedUp)
				(new Forever)->Wait();
			return;
		}
		fRunning = false;
		fCleanedUp = true;
		// A window the user closed has gone already.
		if (fMessenger.LockTarget())
			fWindow->Quit();
		fWindow = NULL;
	}

	bool About(bool) override { return false; }
	bool Prefs(bool) override { return false; }
	uint32 GetFlags() override { return 1; }

	void SongInfo(const SongInfoStruct* info) override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (kFault == kReadPastSong)
			fSongName = info->songText;
		else
			fSongName.assign(info->songText, strnlen(info->songText, sizeof(info->songText)));
	}

	bool Render(const VisAudioInfoStruct* info) override
	{
		if (kFault == kCrashOnZeroRows && info->rowCount == 0)
			fLastPeak = *(volatile uint8*)info->spectrumRows;
		if (!fRunning || info->rowCount <= 0 || info->spectrumRows == NULL)
			return true;
		uint8 levels[VIS_SPECTRUM_BINS] = {};
		for (int32 r = 0; r < info->rowCount; r++) {
			uint8* row = info->spectrumRows + (size_t)r * VIS_SPECTRUM_BINS;
			for (int b = 0; b < VIS_SPECTRUM_BINS; b++) {
				if (row[b] > levels[b])
					levels[b] = row[b];
				if (kFault == kWriteRows)
					row[b] = row[b] / 2;
			}
		}
		if (fMessenger.LockTarget()) {
			memcpy(fWindow->View()->fLevels, levels, sizeof(levels));
			fWindow->View()->Invalidate();
			fWindow->Unlock();
		}
		return true;
	}

private:
	std::atomic<bool> fRunning{false};
	bool fCleanedUp = false;
	BarsWindow* fWindow = NULL;
	BMessenger fMessenger;
	std::mutex fMutex;
	std::string fSongName;
	uint8 fLastPeak = 0;
};

} // namespace

#if !defined(BROKEN_ADDON_NO_ENTRY)
extern "C" __attribute__((visibility("default"))) VisualizationPlugin* NewPlugin(
	PluginConstructorStruct* info)
{
	if (kFault == kTouchRecord)
		memset(info, 0, sizeof(*info));
	info->entryCode = 1;
	return new BrokenPlugin;
}
#else
extern "C" __attribute__((visibility("default"))) VisualizationPlugin* MakePlugin()
{
	return new BrokenPlugin;
}
#endif
