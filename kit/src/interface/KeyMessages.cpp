/*
 * Builds BMessages for close requests, keys, mouse buttons, exposure and moves, and queues them on
 * the looper of a window named by its token. The posting functions allocate a message and give it
 * up to PostToWindow, which looks the window up and either posts or refuses. The Deliver functions
 * start from a BWindow pointer, turn it into a token and join the same path.
 */
#include <string.h>

#include <KitTesting.h>
#include <Message.h>
#include <Window.h>

#include "app/LooperState.h"
#include "display/WindowEvents.h"
#include "interface/WindowData.h"

namespace kit {

namespace {

/* Queues a message for the window named by token: for the window itself, or
   for its preferred handler (the focus view) when preferred. */
status_t PostToWindow(int32 windowToken, BMessage* message, bool preferred)
{
	// A window that is quitting is as good as gone: its destructors may be
	// running already.
	std::shared_ptr<LooperState> state = LooperRegistry::Find(windowToken);
	if (!state || state->quitting || state->lock.IsDead()) {
		// The caller has given the message up, so it must be freed on this path or it leaks.
		delete message;
		return B_BAD_VALUE;
	}
	state->Post(message, preferred ? nullptr : state->looper.load(), preferred);
	return B_OK;
}

int32 TokenOf(BWindow* window)
{
	std::shared_ptr<LooperState> state = LooperRegistry::FindByLooper(window);
	return state ? state->token : -1;
}

}

status_t PostCloseRequest(int32 windowToken)
{
	return PostToWindow(windowToken, new BMessage(B_QUIT_REQUESTED), false);
}

status_t PostKey(int32 windowToken, uint32 what, const char* bytes, int32 key, int32 modifiers,
	int32 rawChar, bigtime_t when, const uint8* states, int32 repeat)
{
	// Bad arguments are refused before anything is allocated, so this return has nothing to free.
	if (bytes == NULL || (what != B_KEY_DOWN && what != B_KEY_UP))
		return B_BAD_VALUE;
	uint8 noKeys[16] = {};
	BMessage* message = new BMessage(what);
	message->AddInt64("when", when);
	message->AddInt32("modifiers", modifiers);
	message->AddInt32("key", key);
	message->AddData("states", B_UINT8_TYPE, states != NULL ? states : noKeys, 16);
	message->AddInt32("raw_char", rawChar);
	// "byte" holds each byte of the character, "bytes" the character itself.
	size_t length = strnlen(bytes, 4);
	// The two-byte character C3 A9 gives two "byte" items and one "bytes" string; an empty string
	// gives no "byte" item and an empty "bytes".
	for (size_t i = 0; i < length; i++)
		message->AddInt8("byte", (int8)bytes[i]);
	// The fifth byte stays zero and ends the string when the other four are filled.
	char character[5] = {};
	memcpy(character, bytes, length);
	message->AddString("bytes", character);
	if (repeat > 0)
		message->AddInt32("be:key_repeat", repeat);
	return PostToWindow(windowToken, message, true);
}

status_t PostMouse(int32 windowToken, uint32 what, float x, float y, int32 buttons, int32 modifiers,
	int32 clicks, bigtime_t when)
{
	if (what != B_MOUSE_DOWN && what != B_MOUSE_UP)
		return B_BAD_VALUE;
	BMessage* message = new BMessage(what);
	message->AddInt64("when", when);
	message->AddPoint("where", BPoint(x, y));
	message->AddInt32("buttons", buttons);
	message->AddInt32("modifiers", modifiers);
	if (what == B_MOUSE_DOWN)
		message->AddInt32("clicks", clicks);
	return PostToWindow(windowToken, message, false);
}

status_t PostExpose(int32 windowToken)
{
	return PostToWindow(windowToken, new BMessage(kExposeMessage), false);
}

status_t PostMoved(int32 windowToken, float left, float top)
{
	BMessage* message = new BMessage(B_WINDOW_MOVED);
	message->AddInt64("when", real_time_clock_usecs());
	message->AddPoint("where", BPoint(left, top));
	return PostToWindow(windowToken, message, false);
}

namespace {

std::vector<BWindow*> LiveWindows()
{
	std::vector<BWindow*> windows;
	for (auto& state : LooperRegistry::All()) {
		if (state->isWindow && !state->quitting)
			windows.push_back(static_cast<BWindow*>(state->looper.load()));
	}
	return windows;
}

}

int32 CountWindows()
{
	return (int32)LiveWindows().size();
}

BWindow* WindowAt(int32 index)
{
	// One snapshot serves both the range check and the lookup. The next call builds a new one, so
	// the same index may then name another window.
	std::vector<BWindow*> windows = LiveWindows();
	return index >= 0 && index < (int32)windows.size() ? windows[index] : NULL;
}

status_t DeliverCloseRequest(BWindow* window)
{
	return PostCloseRequest(TokenOf(window));
}

status_t DeliverKey(
	BWindow* window, uint32 what, const char* bytes, int32 key, int32 modifiers, int32 rawChar)
{
	uint8 states[16] = {};
	// One bit per key, highest bit first: key 38 falls in byte 38 / 8 = 4 with mask 0x80 >> 6 =
	// 0x02. The range check keeps the write inside the 16 bytes, and a key up leaves the map
	// clear.
	if (what == B_KEY_DOWN && key >= 0 && key < 128)
		states[key / 8] |= (uint8)(0x80 >> (key % 8));
	return PostKey(
		TokenOf(window), what, bytes, key, modifiers, rawChar, real_time_clock_usecs(), states, 0);
}

}
