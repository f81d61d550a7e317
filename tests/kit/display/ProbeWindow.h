#ifndef TESTS_KIT_DISPLAY_PROBE_WINDOW_H
#define TESTS_KIT_DISPLAY_PROBE_WINDOW_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

/* What a probe window and its view saw. Shared, so that it can be read after the window is
   gone; written on the window's thread. */
struct Probe {
	struct Key {
		uint32 what;
		std::string bytes;
		BMessage message;
	};

	std::atomic<int> draws{0};
	std::atomic<int> quitRequests{0};
	std::atomic<bool> allowQuit{true};
	std::atomic<int> moves{0};
	std::atomic<bool> destroyed{false};

	std::vector<Key> Keys()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return keys;
	}

	/* A mouse button that went down or up in a view: which view, where in its own
	   coordinates, and the message. */
	struct Click {
		uint32 what;
		std::string view;
		BPoint where;
		BMessage message;
	};

	std::vector<Click> Clicks()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return clicks;
	}

	std::mutex mutex;
	std::vector<Key> keys;
	std::vector<Click> clicks;
	BPoint movedTo;
};

/* A view that draws its bitmap whole at its top-left corner, and records its keys. */
class ProbeView : public BView {
public:
	ProbeView(BRect frame, std::shared_ptr<Probe> probe, const char* name = "probe")
		: BView(frame, name, B_FOLLOW_ALL, B_WILL_DRAW), fProbe(std::move(probe))
	{
	}

	/* Needs the window locked; the bitmap stays the caller's. */
	void SetBitmap(const BBitmap* bitmap) { fBitmap = bitmap; }

	void Draw(BRect) override
	{
		if (fBitmap != NULL)
			DrawBitmap(fBitmap, BPoint(0, 0));
		fProbe->draws++;
	}

	void KeyDown(const char* bytes, int32 length) override { Record(B_KEY_DOWN, bytes, length); }
	void KeyUp(const char* bytes, int32 length) override { Record(B_KEY_UP, bytes, length); }
	void MouseDown(BPoint where) override { RecordClick(B_MOUSE_DOWN, where); }
	void MouseUp(BPoint where) override { RecordClick(B_MOUSE_UP, where); }

private:
	void RecordClick(uint32 what, BPoint where)
	{
		BMessage* current = Window()->CurrentMessage();
		std::lock_guard<std::mutex> guard(fProbe->mutex);
		fProbe->clicks.push_back(
			Probe::Click{what, Name(), where, current != NULL ? *current : BMessage()});
	}

	void Record(uint32 what, const char* bytes, int32 numBytes)
	{
		BMessage* current = Window()->CurrentMessage();
		std::lock_guard<std::mutex> guard(fProbe->mutex);
		fProbe->keys.push_back(Probe::Key{
			what, std::string(bytes, (size_t)numBytes), current != NULL ? *current : BMessage()});
	}

	std::shared_ptr<Probe> fProbe;
	const BBitmap* fBitmap = NULL;
};

/* A window with one probe view over its whole content, which has the focus. */
class ProbeWindow : public BWindow {
public:
	ProbeWindow(BRect frame, const char* title, uint32 flags, std::shared_ptr<Probe> probe)
		: BWindow(frame, title, B_TITLED_WINDOW, flags), fProbe(probe)
	{
		fView = new ProbeView(Bounds(), probe);
		AddChild(fView);
		fView->MakeFocus(true);
	}
	~ProbeWindow() override { fProbe->destroyed = true; }

	ProbeView* View() const { return fView; }

	bool QuitRequested() override
	{
		fProbe->quitRequests++;
		return fProbe->allowQuit;
	}

	void FrameMoved(BPoint where) override
	{
		std::lock_guard<std::mutex> guard(fProbe->mutex);
		fProbe->movedTo = where;
		fProbe->moves++;
	}

private:
	std::shared_ptr<Probe> fProbe;
	ProbeView* fView;
};

/* A CMAP8 bitmap whose pixel (x, y) has index (x * 7 + y * 13 + seed) % 256: every index,
   and a different one at each neighbour. */
inline BBitmap* MakePattern(int32 width, int32 height, int32 seed)
{
	BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_CMAP8);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++)
			bits[y * bitmap->BytesPerRow() + x] = (uint8)((x * 7 + y * 13 + seed) % 256);
	}
	return bitmap;
}

#endif
