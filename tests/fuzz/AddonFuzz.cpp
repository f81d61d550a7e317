// The add-on through a host that hands it arbitrary records: the built
// add-on loaded with dlopen, made and initialized once per process, then per
// input a run of Render and SongInfo calls, each followed by the window's
// update, whose pixels are all copied out.
//
// Each call takes a tag byte: even, SongInfo with the next 144 bytes as the
// record (its text need not end in a zero); odd, Render with a frame whose
// header fields come next and whose rows are the bytes after them. The row
// count is any int32, but the host makes the memory it claims exist: up to
// kMaxRows rows are given, so a larger count is cut to that.
#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <KitHost.h>
#include <Messenger.h>

#include <VisualizationPlugin.h>

#include "FuzzCheck.h"

namespace {

const int32 kMaxRows = 256;

class Host {
public:
	Host()
	{
		fLibrary = dlopen(ZEV_AVEDEDER_PATH, RTLD_NOW | RTLD_LOCAL);
		if (fLibrary == NULL)
			fprintf(stderr, "%s\n", dlerror());
		FUZZ_CHECK(fLibrary != NULL);
		NewPluginFunc newPlugin = (NewPluginFunc)dlsym(fLibrary, VIS_ENTRY_POINT);
		FUZZ_CHECK(newPlugin != NULL);
		PluginConstructorStruct info = {};
		info.playerVersion = 1;
		int32 mark = kit::WindowMark();
		fPlugin = newPlugin(&info);
		FUZZ_CHECK(fPlugin != NULL);
		FUZZ_CHECK(fPlugin->Init());
		FUZZ_CHECK(kit::WindowsMadeSince(mark, &fWindow, 1) == 1);
		kit::SetWindowPresenting(fWindow, false);
		// Each call meets the window's thread; as a host rendering as
		// fast as it can, meet it without a sleep.
		kit::SetHandOffSpin(200);
	}

	~Host()
	{
		fPlugin->Cleanup();
		delete fPlugin;
		kit::ReleaseRealTimeClock();
		if (kit::WaitForKitThreads(0, 30000000) == B_OK)
			dlclose(fLibrary);
	}

	VisualizationPlugin* Plugin() { return fPlugin; }

	// Runs the update the add-on asked for and copies every pixel out, as
	// the player's capture does; the sanitizer checks each row's range.
	void Update() { FUZZ_CHECK(kit::CaptureWindow(fWindow, &_Take, this) == B_OK); }

private:
	static void _Take(const kit::WindowContent& content, void* cookie)
	{
		FUZZ_CHECK(content.width > 0 && content.height > 0);
		FUZZ_CHECK(content.bytesPerRow >= content.width * 4);
		std::vector<uint8>& pixels = static_cast<Host*>(cookie)->fPixels;
		const size_t rowBytes = (size_t)content.width * 4;
		pixels.resize(rowBytes * content.height);
		for (int32 y = 0; y < content.height; y++)
			memcpy(pixels.data() + rowBytes * y, content.bits + (size_t)content.bytesPerRow * y,
				rowBytes);
	}

	void* fLibrary = NULL;
	VisualizationPlugin* fPlugin = NULL;
	BMessenger fWindow;
	std::vector<uint8> fPixels;
};

Host& TheHost()
{
	static Host host;
	return host;
}

template <typename T>
T Take(const uint8_t*& data, size_t& size)
{
	T value = 0;
	size_t n = std::min(size, sizeof(T));
	memcpy(&value, data, n);
	data += n;
	size -= n;
	return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Host& host = TheHost();
	std::vector<uint8> rows;
	while (size > 0) {
		uint8 tag = Take<uint8>(data, size);
		if (tag % 2 == 0) {
			SongInfoStruct info;
			memset(&info, 0, sizeof(info));
			size_t n = std::min(size, sizeof(info));
			memcpy(&info, data, n);
			data += n;
			size -= n;
			host.Plugin()->SongInfo(&info);
		} else {
			VisAudioInfoStruct info = {};
			// Media time as a host's clock gives it: 0 to about 12 days.
			info.timestamp = Take<uint32>(data, size) * (bigtime_t)256;
			info.sampleRate = Take<int32>(data, size);
			info.channelCount = Take<int32>(data, size);
			info.rowCount = Take<int32>(data, size);
			info.binCount = VIS_SPECTRUM_BINS;
			int32 given = std::clamp<int32>(info.rowCount, 0, kMaxRows);
			info.rowCount = info.rowCount > kMaxRows ? kMaxRows : info.rowCount;
			// The rows: the bytes that follow, as many as there are, then
			// zeros. A frame that claims none has NULL or a pointer to
			// nothing, either of which a host may pass.
			rows.assign((size_t)given * VIS_SPECTRUM_BINS, 0);
			size_t n = std::min(size, rows.size());
			if (n > 0)
				memcpy(rows.data(), data, n);
			data += n;
			size -= n;
			static uint8 nothing[1];
			info.spectrumRows = given > 0 ? rows.data() : (tag & 2) != 0 ? nothing : NULL;
			kit::SetRealTimeClock(info.timestamp);
			FUZZ_CHECK(host.Plugin()->Render(&info));
		}
		host.Update();
	}
	return 0;
}
