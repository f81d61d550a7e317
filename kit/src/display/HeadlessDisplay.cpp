/* The headless display: a virtual screen in memory.

   Each shown window's content, as it last presented it, is kept at its frame
   on a screen of kScreenWidth x kScreenHeight pixels; reading the screen
   composes the shown windows in the order they were shown (the last on top)
   over a black desktop. There are no decorations and no cursor. Close
   requests and keys reach windows through the Deliver calls of KitTesting.h, as
   a window system would deliver them. */

#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/Display.h"
#include "render/RowFill.h"

namespace kit {

namespace {

// The virtual screen's size in pixels: room for several windows.
const int32 kScreenWidth = 1024;
const int32 kScreenHeight = 768;

struct Content {
	BRect frame;
	std::string title;
	bool shown = false;
	uint64 order = 0;
	int32 width = 0;
	int32 height = 0;
	std::vector<uint8> pixels;
};

class HeadlessDisplay;

class HeadlessWindow : public DisplayWindow {
public:
	HeadlessWindow(HeadlessDisplay* display, std::shared_ptr<Content> content)
		: fDisplay(display), fContent(std::move(content))
	{
	}
	~HeadlessWindow() override;

	void Show() override;
	void Hide() override;
	void SetTitle(const char* title) override;
	void SetFrame(BRect frame) override;
	void Present(const uint8* bits, int32 bytesPerRow, int32 width, int32 height) override;

private:
	HeadlessDisplay* fDisplay;
	std::shared_ptr<Content> fContent;
};

class HeadlessDisplay : public Display {
public:
	const char* Name() const override { return "headless"; }

	DisplayWindow* CreateWindow(int32 windowToken, const WindowSetup& setup) override
	{
		auto content = std::make_shared<Content>();
		content->frame = setup.frame;
		content->title = setup.title != NULL ? setup.title : "";
		std::lock_guard<std::mutex> guard(fMutex);
		fWindows[windowToken] = content;
		fTokens[content.get()] = windowToken;
		return new HeadlessWindow(this, content);
	}

	BRect Frame() override { return BRect(0, 0, kScreenWidth - 1, kScreenHeight - 1); }

	status_t ReadScreen(BRect area, uint8* out, int32 bytesPerRow, bool drawCursor) override
	{
		(void)drawCursor;
		int32 left = (int32)area.left;
		int32 top = (int32)area.top;
		int32 width = area.IntegerWidth() + 1;
		int32 height = area.IntegerHeight() + 1;
		std::lock_guard<std::mutex> guard(fMutex);
		std::vector<Content*> shown;
		for (auto& entry : fWindows) {
			if (entry.second->shown)
				shown.push_back(entry.second.get());
		}
		std::sort(shown.begin(), shown.end(),
			[](const Content* a, const Content* b) { return a->order < b->order; });
		// Only what lies above the topmost window that holds the whole area
		// shows; without one, the background does too (opaque black).
		auto holdsArea = [&](const Content* window) {
			int32 windowLeft = (int32)window->frame.left;
			int32 windowTop = (int32)window->frame.top;
			return windowLeft <= left && windowTop <= top
				&& windowLeft + window->width >= left + width
				&& windowTop + window->height >= top + height;
		};
		auto bottom = std::find_if(shown.rbegin(), shown.rend(), holdsArea);
		if (bottom == shown.rend()) {
			const uint8 black[4] = {0, 0, 0, 255};
			uint32 background;
			memcpy(&background, black, sizeof(background));
			FillRows(out, bytesPerRow, height, width * 4, background);
		} else {
			shown.erase(shown.begin(), bottom.base() - 1);
		}
		for (const Content* window : shown) {
			int32 windowLeft = (int32)window->frame.left;
			int32 windowTop = (int32)window->frame.top;
			int32 x0 = std::max(left, windowLeft);
			int32 y0 = std::max(top, windowTop);
			int32 x1 = std::min(left + width, windowLeft + window->width);
			int32 y1 = std::min(top + height, windowTop + window->height);
			for (int32 y = y0; y < y1; y++) {
				const uint8* source = window->pixels.data()
					+ ((size_t)(y - windowTop) * window->width + (x0 - windowLeft)) * 4;
				uint8* dest = out + (size_t)(y - top) * bytesPerRow + (size_t)(x0 - left) * 4;
				if (x1 > x0)
					memcpy(dest, source, (size_t)(x1 - x0) * 4);
			}
		}
		return B_OK;
	}

	void Show(Content* content)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		content->shown = true;
		content->order = ++fShowCount;
	}

	void Hide(Content* content)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		content->shown = false;
	}

	void SetTitle(Content* content, const char* title)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		content->title = title != NULL ? title : "";
	}

	void SetFrame(Content* content, BRect frame)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		content->frame = frame;
	}

	void Present(Content* content, const uint8* bits, int32 bytesPerRow, int32 width, int32 height)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		content->width = width;
		content->height = height;
		content->pixels.resize((size_t)width * height * 4);
		for (int32 y = 0; y < height; y++) {
			memcpy(content->pixels.data() + (size_t)y * width * 4, bits + (size_t)y * bytesPerRow,
				(size_t)width * 4);
		}
	}

	void Remove(Content* content)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		auto token = fTokens.find(content);
		if (token == fTokens.end())
			return;
		fWindows.erase(token->second);
		fTokens.erase(token);
	}

private:
	std::mutex fMutex;
	std::map<int32, std::shared_ptr<Content>> fWindows;
	std::map<const Content*, int32> fTokens;
	uint64 fShowCount = 0;
};

HeadlessWindow::~HeadlessWindow()
{
	fDisplay->Remove(fContent.get());
}

void HeadlessWindow::Show()
{
	fDisplay->Show(fContent.get());
}

void HeadlessWindow::Hide()
{
	fDisplay->Hide(fContent.get());
}

void HeadlessWindow::SetTitle(const char* title)
{
	fDisplay->SetTitle(fContent.get(), title);
}

void HeadlessWindow::SetFrame(BRect frame)
{
	fDisplay->SetFrame(fContent.get(), frame);
}

void HeadlessWindow::Present(const uint8* bits, int32 bytesPerRow, int32 width, int32 height)
{
	fDisplay->Present(fContent.get(), bits, bytesPerRow, width, height);
}

}

Display* CreateHeadlessDisplay()
{
	return new HeadlessDisplay;
}

}
