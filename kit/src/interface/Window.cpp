#include <Window.h>

#include <math.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <KitHost.h>
#include <Message.h>
#include <Messenger.h>
#include <View.h>

#include "app/LooperState.h"
#include "render/ColorMap.h"
#include "interface/ViewData.h"
#include "interface/WindowData.h"

namespace kit {

Surface WindowData::Target()
{
	Surface surface;
	// Views draw nothing while nobody takes what they draw.
	if (!contentKept)
		return surface;
	surface.bits = pixels.data();
	surface.width = width;
	surface.height = height;
	surface.bytesPerRow = width * 4;
	surface.space = B_RGB32;
	return surface;
}

namespace {

// The window system's own limit on a window's side, in pixels.
const int32 kMaxSide = 16384;
// Where a window may be put on the window system's plane, either way.
const float kMaxPosition = 1 << 20;

/* Pixels along a side from its first edge to its last, both inside it
   (0..249 is 250). The caller gives the frame: whatever it holds (inverted,
   NaN, too far apart for an int32) the span is limited in float, before it
   becomes an integer. */
int32 PixelsAlong(float first, float last)
{
	float span = last - first;
	// Inverted or NaN: nothing is in it.
	if (!(span >= 0))
		return 0;
	float side = ceilf(span) + 1;
	return side < kMaxSide ? (int32)side : kMaxSide;
}

float PositionOf(float coordinate)
{
	if (!(coordinate >= -kMaxPosition))
		return coordinate != coordinate ? 0 : -kMaxPosition;
	return coordinate > kMaxPosition ? kMaxPosition : coordinate;
}

/* The frame the window system gets: the window's pixels, where the frame
   puts them, limited to where the window system's integer coordinates can
   go. Frame() still answers what the caller set. */
BRect DisplayFrame(const WindowData& data)
{
	float left = floorf(PositionOf(data.setup.frame.left));
	float top = floorf(PositionOf(data.setup.frame.top));
	return BRect(left, top, left + data.width - 1, top + data.height - 1);
}

}

void WindowData::SizePixels()
{
	int32 newWidth = PixelsAlong(setup.frame.left, setup.frame.right);
	int32 newHeight = PixelsAlong(setup.frame.top, setup.frame.bottom);
	// Nothing along one side is no pixels at all: no rows of no width.
	if (newWidth == 0 || newHeight == 0)
		newWidth = newHeight = 0;
	if (newWidth == width && newHeight == height)
		return;
	width = newWidth;
	height = newHeight;
	pixels.assign((size_t)width * height * 4, 0xff);
	indexedWhole = false;
	ViewGeometryChanged();
}

void WindowData::DrewIndexed(const uint8* bits, int32 bytesPerRow)
{
	dirty = true;
	if (!indicesKept) {
		indexedWhole = false;
		return;
	}
	const size_t rowBytes = (size_t)width;
	indexed.resize(rowBytes * height);
	for (int32 y = 0; y < height; y++)
		memcpy(indexed.data() + rowBytes * y, bits + (size_t)bytesPerRow * y, rowBytes);
	indexedWhole = true;
}

void WindowData::BeginUpdate()
{
	looperState->updatesBegun.store(
		looperState->updatesAsked.load(std::memory_order_relaxed), std::memory_order_release);
}

void WindowData::RequestUpdate(BWindow* owner)
{
	needsUpdate = true;
	looperState->updatesAsked.fetch_add(1, std::memory_order_release);
	if (updatePending)
		return;
	updatePending = true;
	// Another thread that holds the lock (a host's Render) would wake the
	// window's thread only for it to wait for the lock: the message goes
	// when that thread unlocks instead.
	thread_id windowThread = owner->Thread();
	if (windowThread >= 0 && find_thread(NULL) != windowThread && owner->IsLocked()) {
		if (std::shared_ptr<LooperState> state = LooperRegistry::FindByLooper(owner)) {
			state->postUpdateOnUnlock = true;
			return;
		}
	}
	owner->PostMessage(_UPDATE_);
}

void WindowData::Present()
{
	dirty = false;
	if (display && presenting)
		display->Present(pixels.data(), width * 4, width, height);
}

namespace {

/* The view of the window a point (screen coordinates) falls in: the deepest shown one,
   the last added first where siblings overlap; NULL outside every view. */
BView* ViewAt(BView* parent, BPoint screenPoint)
{
	for (int32 i = parent->CountChildren() - 1; i >= 0; i--) {
		BView* child = parent->ChildAt(i);
		if (child->IsHidden() || !child->Bounds().Contains(child->ConvertFromScreen(screenPoint)))
			continue;
		BView* inner = ViewAt(child, screenPoint);
		return inner != NULL ? inner : child;
	}
	return NULL;
}

}

namespace {

/* A host's capture request, from CaptureWindow. The host waits on it while
   the window's thread serves it; the message that asks for it carries only
   its id, so a request whose window quit unserved can be withdrawn without
   the window's thread ever touching it. */
struct CaptureRequest {
	CaptureFunc take = nullptr;
	void* cookie = nullptr;
	/* Set, under the registry's mutex, once the window's thread has the
	   request: from then on the host waits for it to be served. */
	bool taken = false;
	std::mutex mutex;
	std::condition_variable served;
	std::atomic<bool> done{false};
};

struct CaptureRegistry {
	std::mutex mutex;
	std::map<int64, CaptureRequest*> waiting;
	int64 nextId = 1;
};

CaptureRegistry& Captures()
{
	static CaptureRegistry* registry = new CaptureRegistry;
	return *registry;
}

// How long a host waits between looks at whether its window still exists.
const std::chrono::milliseconds kCaptureLook(50);

}

void WindowData::ServeCapture(BMessage* message)
{
	int64 id = 0;
	if (message->FindInt64("id", &id) != B_OK)
		return;
	CaptureRequest* request = nullptr;
	{
		CaptureRegistry& registry = Captures();
		std::lock_guard<std::mutex> guard(registry.mutex);
		auto it = registry.waiting.find(id);
		if (it == registry.waiting.end())
			return;
		request = it->second;
		request->taken = true;
		registry.waiting.erase(it);
	}
	// The update the views asked for runs here, on the window's thread.
	if (needsUpdate)
		window->_Update();
	if (request->take != nullptr) {
		WindowContent content;
		content.bits = pixels.data();
		content.bytesPerRow = width * 4;
		content.width = width;
		content.height = height;
		if (indexedWhole) {
			content.indices = indexed.data();
			content.indexBytesPerRow = width;
			content.colors = SystemColorPixels();
		}
		request->take(content, request->cookie);
	}
	std::lock_guard<std::mutex> guard(request->mutex);
	request->done.store(true, std::memory_order_release);
	request->served.notify_one();
}

int32 WindowMark()
{
	return LooperRegistry::NextToken();
}

int32 WindowsMadeSince(int32 mark, BMessenger* windows, int32 capacity)
{
	int32 count = 0;
	for (auto& state : LooperRegistry::All()) {
		if (!state->isWindow || state->token < mark || state->quitting)
			continue;
		// Held, the window cannot be destroyed while the messenger is made.
		// A window still being set up by the thread that made it (not yet
		// shown) holds its lock; it is not waited for long.
		if (state->lock.Lock(100000) != B_OK)
			continue;
		BLooper* looper = state->looper.load();
		if (looper != nullptr && !state->quitting) {
			if (count < capacity)
				windows[count] = BMessenger(looper);
			count++;
		}
		state->lock.Unlock();
	}
	return count;
}

namespace {

// The state of the window a messenger targets; nullptr when it is gone or
// not a window.
std::shared_ptr<LooperState> WindowState(const BMessenger& window)
{
	BLooper* looper = nullptr;
	window.Target(&looper);
	std::shared_ptr<LooperState> state =
		looper != nullptr ? LooperRegistry::FindByLooper(looper) : nullptr;
	return state != nullptr && state->isWindow ? state : nullptr;
}

// A window whose thread never started (none could be had when it was
// shown) runs no update, ever: waiting for one would not end.
bool HasNoThread(const std::shared_ptr<LooperState>& state)
{
	return state != nullptr && state->thread.load() < 0;
}

} // namespace

status_t CaptureWindow(const BMessenger& window, CaptureFunc take, void* cookie)
{
	if (HasNoThread(WindowState(window)))
		return B_NO_MORE_THREADS;
	CaptureRequest request;
	request.take = take;
	request.cookie = cookie;
	CaptureRegistry& registry = Captures();
	int64 id;
	{
		std::lock_guard<std::mutex> guard(registry.mutex);
		id = registry.nextId++;
		registry.waiting[id] = &request;
	}
	auto withdraw = [&]() {
		std::lock_guard<std::mutex> guard(registry.mutex);
		if (request.taken)
			return false;
		registry.waiting.erase(id);
		return true;
	};
	BMessage message(kCaptureMessage);
	message.AddInt64("id", id);
	if (!window.IsValid() || window.SendMessage(&message) != B_OK) {
		if (withdraw())
			return B_BAD_VALUE;
	}
	// Seen done or not, the mutex is taken before the request goes out of
	// scope: the window's thread sets done and signals with it held, and
	// touches the request no more once it lets it go.
	SpinUntil(HandOffSpin(), [&] { return request.done.load(std::memory_order_acquire); });
	std::unique_lock<std::mutex> guard(request.mutex);
	while (!request.done.load(std::memory_order_acquire)) {
		if (request.served.wait_for(guard, kCaptureLook,
				[&] { return request.done.load(std::memory_order_acquire); })) {
			break;
		}
		// A window that quit drops its queue: the request is never served.
		if (!window.IsValid()) {
			guard.unlock();
			if (withdraw())
				return B_BAD_VALUE;
			guard.lock();
		}
	}
	return B_OK;
}

status_t WaitForWindowUpdate(const BMessenger& window)
{
	std::shared_ptr<LooperState> state = WindowState(window);
	if (state == nullptr)
		return B_BAD_VALUE;
	if (HasNoThread(state))
		return B_NO_MORE_THREADS;
	// The updates this thread asked for (by its Render, say) were counted
	// before it let the window's lock go.
	const uint64 asked = state->updatesAsked.load(std::memory_order_acquire);
	auto done = [&] { return state->updatesDone.load(std::memory_order_seq_cst) >= asked; };
	if (SpinUntil(HandOffSpin(), done))
		return B_OK;
	std::unique_lock<std::mutex> guard(state->updateMutex);
	state->updateWaiters.fetch_add(1, std::memory_order_seq_cst);
	status_t status = B_OK;
	while (!done()) {
		// A window that quit drops its queue: the update never begins.
		if (state->quitting || state->looper.load() == nullptr) {
			status = B_BAD_VALUE;
			break;
		}
		state->updatesMade.wait_for(guard, kCaptureLook);
	}
	state->updateWaiters.fetch_sub(1, std::memory_order_relaxed);
	return status;
}

namespace {

// The window a messenger targets, locked; nullptr when it is gone or not a
// window.
BWindow* LockWindow(const BMessenger& window)
{
	if (!window.LockTarget())
		return nullptr;
	BLooper* looper = nullptr;
	window.Target(&looper);
	BWindow* target = dynamic_cast<BWindow*>(looper);
	if (target == nullptr && looper != nullptr)
		looper->Unlock();
	return target;
}

}

status_t SetWindowPresenting(const BMessenger& window, bool presenting)
{
	BWindow* target = LockWindow(window);
	if (target == nullptr)
		return B_BAD_VALUE;
	WindowData* data = WindowData::Of(target);
	bool wasOff = !data->presenting;
	data->presenting = presenting;
	if (presenting && wasOff)
		data->Present();
	target->Unlock();
	return B_OK;
}

status_t SetWindowIndicesKept(const BMessenger& window, bool kept)
{
	BWindow* target = LockWindow(window);
	if (target == nullptr)
		return B_BAD_VALUE;
	WindowData* data = WindowData::Of(target);
	if (data->indicesKept != kept) {
		data->indicesKept = kept;
		data->indexedWhole = false;
		// Drawn again, the content has its indices from the next update on.
		if (kept)
			data->RequestUpdate(target);
	}
	target->Unlock();
	return B_OK;
}

status_t SetWindowContentKept(const BMessenger& window, bool kept)
{
	BWindow* target = LockWindow(window);
	if (target == nullptr)
		return B_BAD_VALUE;
	WindowData* data = WindowData::Of(target);
	if (data->contentKept != kept) {
		data->contentKept = kept;
		// The views' painters were made for the target as it was.
		ViewGeometryChanged();
		// What was not drawn meanwhile is drawn again, whole.
		if (kept)
			data->RequestUpdate(target);
	}
	target->Unlock();
	return B_OK;
}

}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
	: BLooper(title, B_DISPLAY_PRIORITY), fWindowData(NULL)
{
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	switch (type) {
		case B_DOCUMENT_WINDOW:
			look = B_DOCUMENT_WINDOW_LOOK;
			break;
		case B_MODAL_WINDOW:
			look = B_MODAL_WINDOW_LOOK;
			feel = B_MODAL_APP_WINDOW_FEEL;
			break;
		case B_BORDERED_WINDOW:
			look = B_BORDERED_WINDOW_LOOK;
			break;
		case B_FLOATING_WINDOW:
			look = B_FLOATING_WINDOW_LOOK;
			feel = B_FLOATING_APP_WINDOW_FEEL;
			break;
		default:
			break;
	}
	_Init(frame, title, look, feel, flags, workspace, type);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	uint32 workspace)
	: BLooper(title, B_DISPLAY_PRIORITY), fWindowData(NULL)
{
	_Init(frame, title, look, feel, flags, workspace, B_UNTYPED_WINDOW);
}

void BWindow::_Init(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32 workspace, window_type type)
{
	fWindowData = new kit::WindowData(this);
	fWindowData->looperState = fState;
	fState->isWindow = true;
	kit::WindowData* data = fWindowData;
	data->title = title != NULL ? title : "";
	data->type = type;
	data->setup.frame = frame;
	data->setup.look = look;
	data->setup.feel = feel;
	data->setup.flags = flags;
	data->setup.workspace = workspace;
	data->SizePixels();

	data->top = new BView(Bounds(), "top view", B_FOLLOW_ALL, 0);
	data->top->fData->isTop = true;
	data->top->_Attach(data);
}

BWindow::~BWindow()
{
	// Off the screen first, then the views go, each told it is detached.
	fWindowData->display.reset();
	delete fWindowData->top;
	delete fWindowData;
}

void BWindow::Quit()
{
	BLooper::Quit();
}

void BWindow::AddChild(BView* child, BView* before)
{
	fWindowData->top->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	return fWindowData->top->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fWindowData->top->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
	return fWindowData->top->ChildAt(index);
}

BView* BWindow::FindView(const char* viewName) const
{
	return fWindowData->top->FindView(viewName);
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	kit::WindowData* data = fWindowData;
	switch (message->what) {
		case _UPDATE_:
			data->updatePending = false;
			if (data->needsUpdate)
				_Update();
			else
				data->BeginUpdate();
			break;
		case kit::kExposeMessage:
			data->Present();
			break;
		case kit::kCaptureMessage:
			data->ServeCapture(message);
			break;
		case B_KEY_DOWN:
		case B_KEY_UP: {
			BView* view = dynamic_cast<BView*>(handler);
			if (view == NULL) {
				handler->MessageReceived(message);
				break;
			}
			const char* bytes = "";
			message->FindString("bytes", &bytes);
			if (message->what == B_KEY_DOWN)
				view->KeyDown(bytes, (int32)strlen(bytes));
			else
				view->KeyUp(bytes, (int32)strlen(bytes));
			break;
		}
		case B_MOUSE_DOWN:
		case B_MOUSE_UP: {
			BPoint where;
			BView* view = NULL;
			if (handler == this && message->FindPoint("where", &where) == B_OK)
				view = kit::ViewAt(data->top, ConvertToScreen(where));
			if (view == NULL)
				handler->MessageReceived(message);
			else if (message->what == B_MOUSE_DOWN)
				view->MouseDown(view->ConvertFromScreen(ConvertToScreen(where)));
			else
				view->MouseUp(view->ConvertFromScreen(ConvertToScreen(where)));
			break;
		}
		case B_WINDOW_MOVED: {
			BPoint where;
			if (handler == this && message->FindPoint("where", &where) == B_OK) {
				data->setup.frame.OffsetTo(where);
				FrameMoved(where);
			} else {
				handler->MessageReceived(message);
			}
			break;
		}
		case B_WINDOW_ACTIVATED: {
			bool active;
			if (handler == this && message->FindBool("active", &active) == B_OK) {
				data->active = active;
				WindowActivated(active);
			} else {
				handler->MessageReceived(message);
			}
			break;
		}
		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}
	if (data->dirty && !fState->quitting)
		data->Present();
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::FrameMoved(BPoint newPosition)
{
	(void)newPosition;
}

void BWindow::FrameResized(float newWidth, float newHeight)
{
	(void)newWidth;
	(void)newHeight;
}

void BWindow::WindowActivated(bool state)
{
	(void)state;
}

void BWindow::Show()
{
	kit::WindowData* data = fWindowData;
	if (--data->hideLevel == 0) {
		if (!data->display) {
			data->setup.title = data->title.c_str();
			auto setup = data->setup;
			setup.frame = kit::DisplayFrame(*data);
			data->display.reset(kit::TheDisplay()->CreateWindow(fState->token, setup));
		}
		if (data->display)
			data->display->Show();
		data->RequestUpdate(this);
	}
	if (!data->running) {
		data->running = true;
		Run();
	}
}

void BWindow::Hide()
{
	kit::WindowData* data = fWindowData;
	if (++data->hideLevel == 1 && data->display)
		data->display->Hide();
}

bool BWindow::IsHidden() const
{
	return fWindowData->hideLevel > 0;
}

bool BWindow::QuitRequested()
{
	return true;
}

thread_id BWindow::Run()
{
	return BLooper::Run();
}

BRect BWindow::Bounds() const
{
	BRect frame = fWindowData->setup.frame;
	return BRect(0, 0, frame.Width(), frame.Height());
}

BRect BWindow::Frame() const
{
	return fWindowData->setup.frame;
}

const char* BWindow::Title() const
{
	return fWindowData->title.c_str();
}

void BWindow::SetTitle(const char* title)
{
	fWindowData->title = title != NULL ? title : "";
	fWindowData->setup.title = fWindowData->title.c_str();
	SetName(fWindowData->title.c_str());
	if (fWindowData->display)
		fWindowData->display->SetTitle(fWindowData->title.c_str());
}

window_type BWindow::Type() const
{
	return fWindowData->type;
}

window_look BWindow::Look() const
{
	return fWindowData->setup.look;
}

window_feel BWindow::Feel() const
{
	return fWindowData->setup.feel;
}

uint32 BWindow::Flags() const
{
	return fWindowData->setup.flags;
}

uint32 BWindow::Workspaces() const
{
	return fWindowData->setup.workspace;
}

BView* BWindow::CurrentFocus() const
{
	return fWindowData->focus;
}

void BWindow::Activate(bool active)
{
	if (fWindowData->active == active)
		return;
	fWindowData->active = active;
	WindowActivated(active);
}

bool BWindow::IsActive() const
{
	return fWindowData->active;
}

void BWindow::MoveBy(float dx, float dy)
{
	BRect frame = fWindowData->setup.frame;
	MoveTo(frame.left + dx, frame.top + dy);
}

void BWindow::MoveTo(BPoint point)
{
	MoveTo(point.x, point.y);
}

void BWindow::MoveTo(float x, float y)
{
	fWindowData->setup.frame.OffsetTo(x, y);
	if (fWindowData->display)
		fWindowData->display->SetFrame(kit::DisplayFrame(*fWindowData));
}

void BWindow::ResizeBy(float dx, float dy)
{
	BRect frame = fWindowData->setup.frame;
	ResizeTo(frame.Width() + dx, frame.Height() + dy);
}

void BWindow::ResizeTo(float width, float height)
{
	kit::WindowData* data = fWindowData;
	data->setup.frame.right = data->setup.frame.left + width;
	data->setup.frame.bottom = data->setup.frame.top + height;
	data->SizePixels();
	data->top->ResizeTo(width, height);
	if (data->display)
		data->display->SetFrame(kit::DisplayFrame(*data));
	FrameResized(width, height);
	data->RequestUpdate(this);
}

void BWindow::ConvertToScreen(BPoint* point) const
{
	*point += fWindowData->setup.frame.LeftTop();
}

BPoint BWindow::ConvertToScreen(BPoint point) const
{
	ConvertToScreen(&point);
	return point;
}

void BWindow::ConvertFromScreen(BPoint* point) const
{
	*point -= fWindowData->setup.frame.LeftTop();
}

BPoint BWindow::ConvertFromScreen(BPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}

void BWindow::Flush() const
{
	if (fWindowData->dirty)
		fWindowData->Present();
}

void BWindow::Sync() const
{
	Flush();
	if (fWindowData->display)
		fWindowData->display->Sync();
}

void BWindow::UpdateIfNeeded()
{
	if (fWindowData->needsUpdate && IsLocked())
		_Update();
}

bool BWindow::NeedsUpdate() const
{
	return fWindowData->needsUpdate;
}

void BWindow::_Update()
{
	kit::WindowData* data = fWindowData;
	data->BeginUpdate();
	if (data->hideLevel > 0)
		return;
	data->needsUpdate = false;
	// Each view that draws is erased to its view colour (unless transparent)
	// and drawn whole, parents before their children.
	struct Walker {
		static void Draw(BView* view)
		{
			if (view->IsHidden())
				return;
			if ((view->Flags() & B_WILL_DRAW) != 0) {
				kit::ViewData* state = view->fData;
				kit::Painter* painter =
					state->viewColor != B_TRANSPARENT_COLOR ? state->PainterFor() : nullptr;
				if (painter != nullptr) {
					painter->FillRect(
						view->Bounds(), B_SOLID_HIGH, state->viewColor, state->viewColor);
					state->host->Drew();
				}
				view->Draw(view->Bounds());
			}
			for (int32 i = 0; i < view->CountChildren(); i++)
				Draw(view->ChildAt(i));
		}
	};
	for (int32 i = 0; i < data->top->CountChildren(); i++)
		Walker::Draw(data->top->ChildAt(i));
	data->Present();
}
