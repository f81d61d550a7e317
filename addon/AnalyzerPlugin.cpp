/*
 * Connects the player's calls to the analyzer window. Init makes the semaphore and then the
 * window, Render and SongInfo use both, and Cleanup takes them down and resets fWindow, so that
 * later calls stop at their first check. Per frame, Render averages the spectrum rows straight
 * into the array the view draws from, then has the window redraw while still holding its lock.
 */
#include "AnalyzerPlugin.h"

#include <new>

#include "AnalyzerWindow.h"

namespace {

const char* const kPluginName = "Diduvuda Vezizuda";
const char* const kPluginAbout =
	"Diduvuda Vezizuda: the spectrum as twenty bars, with peaks that hold and fall.";

}

AnalyzerPlugin::AnalyzerPlugin(PluginConstructorStruct* info)
{
	(void)info;
	fName = kPluginName;
	fAbout = kPluginAbout;
	fHostHandler = NULL;
	fHostFlag = 0;
	fSongInfoLock = -1;
	fWindow = NULL;
}

AnalyzerPlugin::~AnalyzerPlugin()
{
	// Null after an earlier Cleanup, so the semaphore is not deleted twice.
	if (fWindow != NULL)
		Cleanup();
}

bool AnalyzerPlugin::Init()
{
	// Init runs once; a second call on a running plug-in changes nothing.
	if (fWindow != NULL)
		return false;
	fSongInfoLock = create_sem(1, "song info lock");
	if (fSongInfoLock < 0)
		return false;

	fWindow = new (std::nothrow) AnalyzerWindow(this);
	if (fWindow == NULL) {
		delete_sem(fSongInfoLock);
		return false;
	}
	// Taken before Show, while the user cannot yet have closed the window.
	fWindowMessenger = BMessenger(fWindow);
	fWindow->Show();
	return true;
}

void AnalyzerPlugin::Cleanup()
{
	if (fWindow == NULL)
		return;
	// A window the user closed is gone already; LockTarget then fails.
	if (fWindowMessenger.LockTarget())
		fWindow->Quit();
	fWindow = NULL;
	fWindowMessenger = BMessenger();
	delete_sem(fSongInfoLock);
}

bool AnalyzerPlugin::About(bool parentWindow)
{
	(void)parentWindow;
	return false;
}

bool AnalyzerPlugin::Prefs(bool parentWindow)
{
	(void)parentWindow;
	return false;
}

uint32 AnalyzerPlugin::GetFlags()
{
	return 1;
}

void AnalyzerPlugin::SongInfo(const SongInfoStruct* info)
{
	if (fWindow == NULL || info == NULL)
		return;
	LockSongInfo();
	if (fWindowMessenger.LockTarget()) {
		fWindow->SetSongInfo(info);
		fWindow->Unlock();
	}
	UnlockSongInfo();
}

bool AnalyzerPlugin::Render(const VisAudioInfoStruct* info)
{
	if (fWindow == NULL || info == NULL)
		return true;
	LockSongInfo();
	if (fWindowMessenger.LockTarget()) {
		int32 barCount = fWindow->BarCount();
		uint32* values = fWindow->DataPointer();
		fWindow->LockBitmap();
		Reduce(info->spectrumRows, info->rowCount, barCount, values);
		fWindow->UnlockBitmap();
		fWindow->UpdateDisplay();
		fWindow->Unlock();
	}
	UnlockSongInfo();
	return true;
}

void AnalyzerPlugin::LockSongInfo()
{
	acquire_sem(fSongInfoLock);
}

void AnalyzerPlugin::UnlockSongInfo()
{
	release_sem(fSongInfoLock);
}

void AnalyzerPlugin::Reduce(const uint8* rows, int32 rowCount, int32 barCount, uint32* values)
{
	// More bars than bins would make binsPerBar 0 and the division below fail; a window whose
	// set-up failed gives 0 bars and a null array.
	if (values == NULL || barCount < 1 || barCount > VIS_SPECTRUM_BINS)
		return;
	// The remainder is dropped: 76 bins in 20 bars give 3 each, so bar 19 ends at bin 59 and bins
	// 60 to 75 are not shown.
	int32 binsPerBar = VIS_SPECTRUM_BINS / barCount;
	for (int32 bar = 0; bar < barCount; bar++) {
		if (rowCount <= 0 || rows == NULL) {
			values[bar] = 0;
			continue;
		}
		// 64 bits, so that no count of rows can overflow the sum.
		int64 sum = 0;
		for (int32 bin = binsPerBar * bar; bin < binsPerBar * (bar + 1); bin++) {
			for (int32 row = 0; row < rowCount; row++)
				sum += rows[(size_t)row * VIS_SPECTRUM_BINS + bin];
		}
		// Three bins over two rows divide by 6, so a sum of 1000 gives 166; a mean of bytes cannot
		// pass 255.
		values[bar] = (uint32)(sum / ((int64)binsPerBar * rowCount));
	}
}
