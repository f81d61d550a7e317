/*
 * Checks which messages the host's handler turns into player events. The tests call
 * MessageReceived directly, with no looper in between, and then empty the ControlQueue the handler
 * was given, so that the events of one message are not mistaken for those of the next.
 */
#include <gtest/gtest.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>

#include <VisualizationPlugin.h>

#include "ControlQueue.h"
#include "HostHandler.h"

namespace {

std::vector<PlayerEvent> Drain(ControlQueue& queue)
{
	std::vector<PlayerEvent> events;
	PlayerEvent event;
	while (queue.Take(&event))
		events.push_back(event);
	return events;
}

// A NULL `bytes` or a negative `rawChar` leaves that field out of the message altogether, which is
// how the cases below make keys with missing fields.
BMessage Key(const char* bytes, int32 rawChar)
{
	BMessage message(B_KEY_DOWN);
	if (bytes != NULL)
		message.AddString("bytes", bytes);
	if (rawChar >= 0)
		message.AddInt32("raw_char", rawChar);
	return message;
}

}

TEST(HostHandlerTest, KeysBecomeTheirEvents)
{
	const char kLeft[] = {B_LEFT_ARROW, 0};
	const char kRight[] = {B_RIGHT_ARROW, 0};
	const char kEscape[] = {B_ESCAPE, 0};
	// Control-Q types 0x11, which is 'q' (0x71) with its upper bits cleared. Since the message has
	// typed bytes, its raw 'q' must not make it quit.
	const char kCtrlQ[] = {0x11, 0};
	const struct {
		const char* bytes;
		int32 rawChar;
		std::vector<PlayerEvent> events;
	} kCases[] = {
		{" ", ' ', {kTogglePauseEvent}},
		{kLeft, B_LEFT_ARROW, {kSeekBackEvent}},
		{kRight, B_RIGHT_ARROW, {kSeekForwardEvent}},
		{"n", 'n', {kNextEvent}},
		{"N", 'n', {kNextEvent}},
		{"p", 'p', {kPreviousEvent}},
		{"q", 'q', {kQuitEvent}},
		{kEscape, B_ESCAPE, {kQuitEvent}},
		// Only the key's own character, when the typed one is no use.
		{NULL, 'q', {kQuitEvent}},
		{kCtrlQ, 'q', {}},
		{"\xc3\xa9", 0xe9, {}},
		{"x", 'x', {}},
		{"a", 'q', {}},
		{NULL, -1, {}},
	};
	ControlQueue queue;
	HostHandler handler(&queue);
	for (const auto& c : kCases) {
		BMessage message = Key(c.bytes, c.rawChar);
		handler.MessageReceived(&message);
		EXPECT_EQ(Drain(queue), c.events)
			<< (c.bytes != NULL ? c.bytes : "(none)") << " " << c.rawChar;
	}
	// Keys going up do nothing.
	BMessage up(B_KEY_UP);
	up.AddString("bytes", "q");
	handler.MessageReceived(&up);
	EXPECT_TRUE(Drain(queue).empty());
}

TEST(HostHandlerTest, OnlyThisPluginsCloseNoticeCounts)
{
	ControlQueue queue;
	HostHandler handler(&queue);
	// Only the addresses of these two are used: they give the notices two different "Object"
	// pointers to tell apart.
	int plugin = 0;
	int other = 0;
	BMessage notice(VIS_CLOSE_NOTICE);
	notice.AddPointer("Object", &plugin);
	BMessage foreign(VIS_CLOSE_NOTICE);
	foreign.AddPointer("Object", &other);
	BMessage empty(VIS_CLOSE_NOTICE);

	// Before the plug-in is known, no notice is its.
	handler.MessageReceived(&notice);
	EXPECT_TRUE(Drain(queue).empty());

	handler.SetPlugin(&plugin);
	handler.MessageReceived(&foreign);
	handler.MessageReceived(&empty);
	EXPECT_TRUE(Drain(queue).empty());
	handler.MessageReceived(&notice);
	EXPECT_EQ(Drain(queue), std::vector<PlayerEvent>{kCloseEvent});
}
