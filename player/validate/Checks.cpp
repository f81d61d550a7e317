/*
 * Runs named checks that drive an add-on's plug-in through its calls and fail when it breaks the
 * player's contract. RunCheck looks the name up in the table in Entries, makes a CheckHost for the
 * add-on's path, runs the check's function against it and unloads the add-on; AllChecks and
 * FindCheck publish the descriptions from the same table. A check passes by returning a detail
 * text, which may be empty, and fails by throwing. Checks announce calls into the add-on with Step
 * beforehand, so that a crash or a hang can be traced to the call it happened in.
 */
#include "Checks.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <KitTesting.h>
#include <Window.h>

#include <VisualizationPlugin.h>

#include "CheckFailure.h"
#include "CheckHost.h"
#include "GuardedBuffer.h"
#include "Resources.h"

namespace {

// The string returned is the detail shown for a pass. A failure does not come back this way: it
// leaves the function as an exception.
typedef std::string (*CheckFunc)(CheckHost& host, const CheckOptions& options);

// How long what an add-on left may take to go away after a round.
const bigtime_t kSettleBound = 2000000;

// Longest name and about text the host shows whole.
const size_t kMaxNameLength = 255;
const size_t kMaxAboutLength = 1023;

// Two digits at least, so 10 gives "0x0a".
std::string Hex(uint8 byte)
{
	char text[8];
	snprintf(text, sizeof(text), "0x%02x", byte);
	return text;
}

// A frame of `rowCount` rows at `rows`.
VisAudioInfoStruct Frame(int32 rowCount, uint8* rows, bigtime_t timestamp = 0)
{
	// The frame only points at `rows`, so they must outlive it. Zero and negative row counts go in
	// as they are, with a channel count of 2: -76 rows still claim two channels.
	VisAudioInfoStruct frame = {};
	frame.timestamp = timestamp;
	frame.sampleRate = 44100;
	frame.channelCount = rowCount > 0 ? rowCount : 2;
	frame.rowCount = rowCount;
	frame.binCount = VIS_SPECTRUM_BINS;
	frame.spectrumRows = rows;
	return frame;
}

// Keeps the low byte of each 32-bit number. The callers seed the generator with a constant, so a
// failing run can be repeated with the same bytes.
void FillRandom(uint8* bytes, size_t size, std::mt19937* random)
{
	for (size_t i = 0; i < size; i++)
		bytes[i] = (uint8)(*random)();
}

// Fails when `bytes` differs from `copy`, naming the first changed byte.
void RequireUnchanged(const uint8* bytes, const uint8* copy, size_t size, const std::string& what,
	const std::string& call)
{
	for (size_t i = 0; i < size; i++) {
		Require(bytes[i] == copy[i],
			call + " wrote into " + what + ": byte " + std::to_string(i) + " changed from "
				+ Hex(copy[i]) + " to " + Hex(bytes[i]));
	}
}

// Loading

// The host has opened the file and found the entry point by now.
std::string CheckLoad(CheckHost& host, const CheckOptions&)
{
	VisualizationPlugin* plugin = host.NewPlugin();
	Step("the plug-in's destructor");
	delete plugin;
	return "";
}

std::string CheckFields(CheckHost& host, const CheckOptions&)
{
	PluginConstructorStruct info;
	// Fills the whole record, padding included, with a value other than zero, so that an add-on
	// which clears fields it does not own is noticed.
	memset(&info, 0x5a, sizeof(info));
	info.entryCode = 0;
	info.playerVersion = 1;
	// The copy is taken after the two fields are set and before the add-on sees the record, so
	// later differences are the add-on's.
	PluginConstructorStruct before = info;
	VisualizationPlugin* plugin = host.NewPlugin(&info);
	Require(info.entryCode == 1,
		VIS_ENTRY_POINT " set entryCode to " + std::to_string(info.entryCode) + ", not 1");
	const uint8* bytes = reinterpret_cast<const uint8*>(&info);
	const uint8* was = reinterpret_cast<const uint8*>(&before);
	// Starts behind entryCode, the one field the add-on may write. This relies on entryCode being
	// the first field of the record.
	for (size_t i = sizeof(info.entryCode); i < sizeof(info); i++) {
		Require(bytes[i] == was[i],
			VIS_ENTRY_POINT " changed byte " + std::to_string(i)
				+ " of the constructor record, which is the player's");
	}

	// Both pointers must be known to be set before strnlen reads through them.
	Require(plugin->fName != NULL, "fName is not set");
	Require(plugin->fAbout != NULL, "fAbout is not set");
	// Looking one byte past the limit is enough to tell "too long" from "just fits", without
	// running on through a text that has no end: 255 bytes give 255 and pass, 256 or more give 256
	// and fail.
	size_t nameLength = strnlen(plugin->fName, kMaxNameLength + 1);
	size_t aboutLength = strnlen(plugin->fAbout, kMaxAboutLength + 1);
	Require(nameLength > 0, "fName is empty");
	Require(nameLength <= kMaxNameLength,
		"fName is longer than " + std::to_string(kMaxNameLength) + " bytes");
	Require(aboutLength <= kMaxAboutLength,
		"fAbout is longer than " + std::to_string(kMaxAboutLength) + " bytes");
	Require(plugin->fHostHandler == NULL, "fHostHandler is set by the add-on; it is the player's");
	Require(plugin->fHostFlag == 0, "fHostFlag is not cleared");
	Step("GetFlags");
	uint32 flags = plugin->GetFlags();
	// Copied while the plug-in is alive, because the text fName points to may go away with it.
	std::string name = plugin->fName;
	Step("the plug-in's destructor");
	delete plugin;
	host.RequireNothingLeft("the destructor");
	char detail[64];
	snprintf(detail, sizeof(detail), "flags 0x%x", (unsigned)flags);
	return "\"" + name + "\", " + detail;
}

// Life cycle

std::string CheckWithoutInit(CheckHost& host, const CheckOptions&)
{
	// Windows are counted against the host's base number, not against zero, so windows that were
	// there before the plug-in do not count.
	VisualizationPlugin* plugin = host.NewPlugin();
	Require(
		kit::CountWindows() == host.BaseWindows(), VIS_ENTRY_POINT " opened a window before Init");
	Step("the plug-in's destructor");
	delete plugin;
	host.RequireNothingLeft("the destructor without Init");
	return "";
}

std::string CheckInitCleanup(CheckHost& host, const CheckOptions&)
{
	VisualizationPlugin* plugin = host.Start();
	Step("Cleanup");
	plugin->Cleanup();
	// Checked after Cleanup and again after the destructor, so that a failure names the call that
	// left something behind.
	host.RequireNothingLeft("Cleanup");
	Step("the plug-in's destructor");
	delete plugin;
	host.RequireNothingLeft("the destructor");
	return "";
}

std::string CheckCleanupTwice(CheckHost& host, const CheckOptions&)
{
	VisualizationPlugin* plugin = host.Start();
	Step("Cleanup");
	plugin->Cleanup();
	// The second call finds everything already released. An add-on that frees the same thing again
	// may crash here, and this step then names the place.
	Step("Cleanup a second time");
	plugin->Cleanup();
	host.RequireNothingLeft("Cleanup twice");
	Step("the plug-in's destructor");
	delete plugin;
	host.RequireNothingLeft("the destructor");
	return "";
}

std::string CheckDestroyRunning(CheckHost& host, const CheckOptions&)
{
	// Here the destructor has to do the work of Cleanup as well, since nothing has stopped the
	// plug-in before it.
	VisualizationPlugin* plugin = host.Start();
	Step("the destructor of a running plug-in");
	delete plugin;
	host.RequireNothingLeft("the destructor without Cleanup");
	return "";
}

std::string CheckRounds(CheckHost& host, const CheckOptions& options)
{
	// One whole life of a plug-in. It waits for the window's thread at the end, as a thread still
	// on its way out would be counted as growth or run into the next round.
	auto round = [&](int32 index) {
		Step("round " + std::to_string(index) + ": Init");
		VisualizationPlugin* plugin = host.Start();
		Step("round " + std::to_string(index) + ": Cleanup");
		plugin->Cleanup();
		Step("round " + std::to_string(index) + ": the destructor");
		delete plugin;
		// The window ends on its own thread.
		Require(kit::WaitForKitThreads(host.HostKitThreads(), CheckHost::kWaitBound) == B_OK,
			"round " + std::to_string(index) + ": the window's thread is still running");
	};
	// The first round is the one where the kit and the C library set up
	// what they keep for good (fonts, buffers, the display's caches).
	round(0);
	// Taken once, after the warm-up round, and not renewed: a small leak in each round adds up
	// against this one count until it exceeds kHeapSlack. With options.rounds at 5, six rounds run
	// and five are measured.
	Resources before = CountResources();
	for (int32 index = 1; index <= options.rounds; index++) {
		round(index);
		// A thread that was joined may still be listed by the kernel for a
		// moment: what grew must stay grown a while to count.
		std::string growth;
		// Each try overwrites `growth`, so it ends up empty if the counts settled in time, or
		// holds the last difference for the failure text.
		WaitUntil(
			[&] {
				growth = ResourceGrowth(before, CountResources(), kHeapSlack);
				return growth.empty();
			},
			kSettleBound);
		Require(growth.empty(),
			"after round " + std::to_string(index) + " of Init and Cleanup: " + growth);
	}
	return std::to_string(options.rounds) + " rounds";
}

// Calls outside the running state

std::string CheckOutsideRunning(CheckHost& host, const CheckOptions&)
{
	uint8 rows[2 * VIS_SPECTRUM_BINS];
	memset(rows, 128, sizeof(rows));
	VisAudioInfoStruct frame = Frame(2, rows);
	SongInfoStruct song = {};
	strcpy(song.songText, "Outside");

	// Made with NewPlugin and not Start, because the calls below must reach the plug-in before
	// Init. The handler therefore has to be set by hand.
	VisualizationPlugin* plugin = host.NewPlugin();
	plugin->fHostHandler = host.Handler();
	Step("Render before Init");
	plugin->Render(&frame);
	Step("SongInfo before Init");
	plugin->SongInfo(&song);
	Step("Cleanup before Init");
	plugin->Cleanup();
	Require(kit::CountWindows() == host.BaseWindows(), "a window opened before Init");
	Step("Init");
	// The early Cleanup must not spoil the plug-in for good: Init still has to succeed after it.
	Require(plugin->Init(), "Init failed after calls before it");
	Step("Cleanup");
	plugin->Cleanup();
	Step("Render after Cleanup");
	plugin->Render(&frame);
	Step("SongInfo after Cleanup");
	plugin->SongInfo(&song);
	host.RequireNothingLeft("Render and SongInfo after Cleanup");
	Step("the plug-in's destructor");
	delete plugin;
	// Messages still on their way have to arrive before the list is judged. None of the calls
	// above is a user action, so it must be empty.
	host.Drain();
	Require(host.Received().empty(),
		"the add-on posted " + std::to_string(host.Received().size())
			+ " message(s) without a user action");
	return "";
}

// Render with odd input

struct RowCase {
	// Rows claimed and rows given are kept apart so that they can disagree: the case with -76 rows
	// hands over a valid pointer with no bytes behind it, the one with a null pointer hands over
	// none.
	const char* name;
	int32 rowCount;
	// Rows the host hands over; -1: a null pointer.
	int64 rowsGiven;
};

const RowCase kRowCases[] = {
	{"0 rows, null rows", 0, -1},
	{"0 rows", 0, 0},
	{"1 row", 1, 1},
	{"2 rows", 2, 2},
	{"8 rows", 8, 8},
	{"256 rows", 256, 256},
	{"65536 rows", 65536, 65536},
	{"-1 rows", -1, 0},
	{"-76 rows", -76, 0},
	{"the most negative row count", INT32_MIN, 0},
	{"the most negative row count, null rows", INT32_MIN, -1},
};

std::string CheckRowCounts(CheckHost& host, const CheckOptions&)
{
	VisualizationPlugin* plugin = host.Start();
	std::mt19937 random(7);
	bigtime_t timestamp = 0;
	for (const RowCase& test : kRowCases) {
		// Widened before the multiplication, so the largest case is computed in size_t. Cases with
		// no rows, a null pointer or a negative count get an empty buffer.
		size_t size = test.rowsGiven > 0 ? (size_t)test.rowsGiven * VIS_SPECTRUM_BINS : 0;
		// The rows end where the guard page starts: a read past them faults.
		GuardedBuffer rows(size);
		FillRandom(rows.Data(), size, &random);
		// Time moves on by 16667 microseconds, one frame at 60 a second, for each case. The three
		// repeats below share one timestamp, so the plug-in also sees time standing still.
		VisAudioInfoStruct frame =
			Frame(test.rowCount, test.rowsGiven < 0 ? NULL : rows.Data(), timestamp += 16667);
		for (int repeat = 0; repeat < 3; repeat++) {
			Step("Render with " + std::string(test.name));
			plugin->Render(&frame);
			host.SettleWindow();
		}
	}
	host.Finish(plugin);
	return std::to_string(sizeof(kRowCases) / sizeof(kRowCases[0])) + " row counts";
}

std::string CheckBins(CheckHost& host, const CheckOptions&)
{
	// Bins jump between the two ends of their range, twice for each row count. The clock runs on
	// across all of them, so the plug-in never sees time go backwards between cases.
	VisualizationPlugin* plugin = host.Start();
	bigtime_t timestamp = 0;
	for (int32 rowCount : {1, 2, 8}) {
		for (int value : {0, 255, 0, 255}) {
			size_t size = (size_t)rowCount * VIS_SPECTRUM_BINS;
			GuardedBuffer rows(size);
			memset(rows.Data(), value, size);
			VisAudioInfoStruct frame = Frame(rowCount, rows.Data());
			// Enough frames for peaks to rise, hold and fall.
			for (int repeat = 0; repeat < 40; repeat++) {
				// Only the timestamps advance; nothing sleeps. Forty frames stand for 40 * 16667 =
				// 666680 microseconds, about two thirds of a second of music.
				frame.timestamp = timestamp += 16667;
				Step("Render with " + std::to_string(rowCount) + " row(s), every bin "
					+ std::to_string(value));
				plugin->Render(&frame);
			}
			host.SettleWindow();
		}
	}
	host.Finish(plugin);
	return "";
}

std::string CheckRowsUnchanged(CheckHost& host, const CheckOptions&)
{
	VisualizationPlugin* plugin = host.Start();
	std::mt19937 random(11);
	bigtime_t timestamp = 0;
	for (int32 rowCount : {1, 2, 8, 2}) {
		// Three contents, because a write can hide behind equal bytes: clearing a row shows only
		// where it was not zero, filling it with 255 only where it was not 255. The last pass uses
		// random bytes.
		for (int content = 0; content < 3; content++) {
			size_t size = (size_t)rowCount * VIS_SPECTRUM_BINS;
			std::vector<uint8> rows(size);
			if (content == 2)
				FillRandom(rows.data(), size, &random);
			else
				memset(rows.data(), content == 0 ? 0 : 255, size);
			// Both copies must be made before Render. They are compared after SettleWindow, so
			// that a write which comes with the window's later work is seen as well.
			std::vector<uint8> copy = rows;
			VisAudioInfoStruct frame = Frame(rowCount, rows.data(), timestamp += 16667);
			VisAudioInfoStruct frameCopy = frame;
			std::string call = "Render with " + std::to_string(rowCount) + " row(s)";
			Step(call);
			plugin->Render(&frame);
			host.SettleWindow();
			RequireUnchanged(rows.data(), copy.data(), size, "the host's rows", call);
			RequireUnchanged(reinterpret_cast<const uint8*>(&frame),
				reinterpret_cast<const uint8*>(&frameCopy), sizeof(frame), "the frame record",
				call);
		}
	}
	host.Finish(plugin);
	return "";
}

// SongInfo with odd records

// Fills the record's 144 bytes without a zero byte anywhere.
void FillWithoutZero(SongInfoStruct* song, uint8 value)
{
	// `value` must not be zero. The number fields are filled too, so with 'A' a four-byte field
	// reads 0x41414141.
	memset(song, value, sizeof(*song));
}

std::string CheckSongRecords(CheckHost& host, const CheckOptions&)
{
	// Its last byte is the last before the guard page.
	GuardedBuffer record(sizeof(SongInfoStruct));
	// All cases reuse this one record at the guard page. With no zero byte in it, an add-on that
	// reads the name as a C string runs off the end of the record and faults, instead of stopping
	// at some zero that happens to follow.
	SongInfoStruct* song = reinterpret_cast<SongInfoStruct*>(record.Data());
	uint8 rows[2 * VIS_SPECTRUM_BINS];
	memset(rows, 200, sizeof(rows));
	VisAudioInfoStruct frame = Frame(2, rows);

	VisualizationPlugin* plugin = host.NewPlugin();
	plugin->fHostHandler = host.Handler();
	FillWithoutZero(song, 'A');
	Step("SongInfo before Init, with no zero byte in the record");
	plugin->SongInfo(song);
	Step("Init");
	Require(plugin->Init(), "Init failed");

	// Each `fill` writes the whole record before it sets single fields, so nothing of the previous
	// case is left in it.
	struct SongCase {
		const char* name;
		std::function<void(SongInfoStruct*)> fill;
	};
	const SongCase cases[] = {
		{"no zero byte in the record", [](SongInfoStruct* s) { FillWithoutZero(s, 'A'); }},
		{"bytes 0xff and no zero byte", [](SongInfoStruct* s) { FillWithoutZero(s, 0xff); }},
		{"an empty name", [](SongInfoStruct* s) { memset(s, 0, sizeof(*s)); }},
		{"127 bytes of name",
			[](SongInfoStruct* s) {
				memset(s, 0, sizeof(*s));
				// The byte after the 127 is still zero from the memset, so this is a long name
				// that is properly ended.
				memset(s->songText, 'W', 127);
			}},
		{"a cut UTF-8 sequence",
			[](SongInfoStruct* s) {
				memset(s, 0, sizeof(*s));
				// 0xc3 opens a two-byte sequence, but the next byte is the terminating zero. A
				// decoder that trusts the first byte's length would step over the end of the
				// string.
				strcpy(s->songText, "Caf\xc3");
			}},
		{"track numbers out of range",
			[](SongInfoStruct* s) {
				memset(s, 0, sizeof(*s));
				strcpy(s->songText, "Track");
				s->trackNumber = -5;
				s->trackCount = INT32_MIN;
				s->duration = -1;
			}},
		{"no zero byte again", [](SongInfoStruct* s) { FillWithoutZero(s, 0x7f); }},
	};
	// Render follows each record, so that a title the add-on took over without complaint is also
	// put to use before the next one replaces it.
	for (const SongCase& test : cases) {
		test.fill(song);
		Step("SongInfo with " + std::string(test.name));
		plugin->SongInfo(song);
		Step("Render after SongInfo with " + std::string(test.name));
		plugin->Render(&frame);
		host.SettleWindow();
	}
	Step("Cleanup");
	plugin->Cleanup();
	FillWithoutZero(song, 'Z');
	Step("SongInfo after Cleanup, with no zero byte in the record");
	plugin->SongInfo(song);
	Step("the plug-in's destructor");
	delete plugin;
	return std::to_string(sizeof(cases) / sizeof(cases[0])) + " records";
}

std::string CheckSongUnchanged(CheckHost& host, const CheckOptions&)
{
	VisualizationPlugin* plugin = host.Start();
	uint8 rows[2 * VIS_SPECTRUM_BINS];
	memset(rows, 90, sizeof(rows));
	VisAudioInfoStruct frame = Frame(2, rows);
	for (int i = 0; i < 4; i++) {
		SongInfoStruct song;
		// Clears padding and unused name bytes as well, so that the comparison by bytes below has
		// defined contents on both sides.
		memset(&song, 0, sizeof(song));
		snprintf(song.songText, sizeof(song.songText), "Song number %d of four", i + 1);
		song.trackNumber = i + 1;
		song.trackCount = 4;
		song.duration = 180000000;
		SongInfoStruct copy = song;
		std::string call = "SongInfo with song " + std::to_string(i + 1);
		Step(call);
		plugin->SongInfo(&song);
		plugin->Render(&frame);
		host.SettleWindow();
		RequireUnchanged(reinterpret_cast<const uint8*>(&song),
			reinterpret_cast<const uint8*>(&copy), sizeof(song), "the host's song record", call);
	}
	host.Finish(plugin);
	return "";
}

// Messages

std::string CloseNotices(const std::vector<BMessage>& messages, const void* plugin, size_t* count)
{
	*count = 0;
	// Returns an empty text when all notices are in order, or else what is wrong with the first
	// bad one, which is already counted by then. The plug-in's address is only compared, not
	// followed, so callers may pass one that has been destroyed.
	for (const BMessage& message : messages) {
		if (message.what != VIS_CLOSE_NOTICE)
			continue;
		(*count)++;
		void* object = NULL;
		if (message.FindPointer("Object", &object) != B_OK)
			return "a close notice without the pointer field \"Object\"";
		if (object != plugin)
			return "a close notice whose \"Object\" is not the plug-in NewPlugin returned";
	}
	return "";
}

std::string CheckUserClose(CheckHost& host, const CheckOptions&)
{
	VisualizationPlugin* plugin = host.Start();
	BWindow* window = host.AddonWindow();
	// Opening a window is not required: such an add-on is ended in the normal way and passes, with
	// the reason as its detail.
	if (window == NULL) {
		host.Finish(plugin);
		return "the add-on opens no window";
	}
	Step("the user closing the window");
	Require(kit::DeliverCloseRequest(window) == B_OK, "the window refused the close request");
	// The close request is handled on the window's own thread, so its effect has to be waited for
	// before messages are counted.
	Require(host.WaitForNoAddonWindow(),
		"the window is still open " + std::to_string(CheckHost::kWaitBound / 1000000)
			+ " s after the user closed it");
	host.Drain();
	size_t notices = 0;
	std::string wrong = CloseNotices(host.Received(), plugin, &notices);
	Require(wrong.empty(), wrong);
	Require(notices == 1,
		"closing the window posted " + std::to_string(notices) + " close notices, not one");

	// The player may still call the plug-in before it reacts to the notice.
	uint8 rows[VIS_SPECTRUM_BINS] = {};
	VisAudioInfoStruct frame = Frame(1, rows);
	Step("Render after the user closed the window");
	plugin->Render(&frame);
	SongInfoStruct song = {};
	Step("SongInfo after the user closed the window");
	plugin->SongInfo(&song);
	host.Finish(plugin);
	host.RequireNothingLeft("the user closed the window");
	host.Drain();
	// Counts from zero over everything received since the start, the first notice included. The
	// total must therefore still be one, not zero.
	CloseNotices(host.Received(), plugin, &notices);
	Require(notices == 1, "Cleanup after a user close posted another close notice");
	return "";
}

std::string CheckCleanupNoNotice(CheckHost& host, const CheckOptions&)
{
	uint8 rows[2 * VIS_SPECTRUM_BINS] = {};
	VisAudioInfoStruct frame = Frame(2, rows);
	// The first pass ends the plug-in with Finish, the second with the bare destructor, since
	// either could be where a notice is posted by mistake.
	for (bool cleanup : {true, false}) {
		VisualizationPlugin* plugin = host.Start();
		Step("Render");
		plugin->Render(&frame);
		host.SettleWindow();
		if (cleanup) {
			host.Finish(plugin);
		} else {
			Step("the destructor of a running plug-in");
			delete plugin;
		}
		// The window has to be gone and the messages drained before counting, or a late notice
		// would be missed.
		host.WaitForNoAddonWindow();
		host.Drain();
		size_t notices = 0;
		// The returned text can be ignored: a notice with a wrong or absent pointer is counted
		// before it is rejected, so the count is not zero either way.
		CloseNotices(host.Received(), plugin, &notices);
		Require(notices == 0,
			std::string(cleanup ? "Cleanup" : "the destructor without Cleanup")
				+ " posted a close notice");
	}
	return "";
}

// What is sent for one key and, field by field, what the forwarded message must hold.
struct SentKey {
	const char* bytes;
	int32 key;
	int32 modifiers;
	int32 rawChar;
};

std::string CheckKeyDown(CheckHost& host, const CheckOptions&)
{
	VisualizationPlugin* plugin = host.Start();
	BWindow* window = host.AddonWindow();
	if (window == NULL) {
		host.Finish(plugin);
		return "the add-on opens no window";
	}
	// Chosen so that mixed-up fields show: "Q" differs from its raw character 'q', the space has
	// no modifiers, and the last one takes two bytes in UTF-8.
	const SentKey keys[] = {
		{"Q", 0x27, B_SHIFT_KEY, 'q'},
		{" ", 0x5e, 0, ' '},
		{"\xc3\xa9", 0x3c, B_OPTION_KEY, 'e'},
	};
	Step("keys typed in the window");
	for (const SentKey& key : keys) {
		Require(kit::DeliverKey(window, B_KEY_DOWN, key.bytes, key.key, key.modifiers, key.rawChar)
				== B_OK,
			"the window took no key");
		// Sent to see that it is not forwarded; the loop over the received messages fails on any
		// B_KEY_UP.
		kit::DeliverKey(window, B_KEY_UP, key.bytes, key.key, key.modifiers, key.rawChar);
	}
	const size_t expected = sizeof(keys) / sizeof(keys[0]);
	auto keyDowns = [&] {
		size_t count = 0;
		for (const BMessage& message : host.Received())
			count += message.what == B_KEY_DOWN;
		return count;
	};
	// Only gives the messages time to arrive, so its result is not used. The exact number is
	// required after Finish and Drain, where a key forwarded twice is caught too.
	WaitUntil([&] { return keyDowns() >= expected; });
	host.Finish(plugin);
	host.Drain();

	std::vector<BMessage> downs;
	for (const BMessage& message : host.Received()) {
		Require(message.what != B_KEY_UP, "a key going up was forwarded");
		if (message.what == B_KEY_DOWN)
			downs.push_back(message);
	}
	Require(downs.size() == expected,
		std::to_string(expected) + " keys went down in the window; " + std::to_string(downs.size())
			+ " were forwarded");
	// Matched by position, so keys forwarded in another order fail as changed fields.
	for (size_t i = 0; i < expected; i++) {
		const BMessage& message = downs[i];
		const SentKey& key = keys[i];
		std::string which = "the forwarded key " + std::to_string(i + 1);
		const char* bytes = NULL;
		int32 code = 0, modifiers = 0, rawChar = 0;
		int8 byte = 0;
		int64 when = 0;
		const void* states = NULL;
		ssize_t statesSize = 0;
		Require(message.FindString("bytes", &bytes) == B_OK && bytes != NULL
				&& strcmp(bytes, key.bytes) == 0,
			which + " lost or changed \"bytes\"");
		Require(message.FindInt32("key", &code) == B_OK && code == key.key,
			which + " lost or changed \"key\"");
		Require(message.FindInt32("modifiers", &modifiers) == B_OK && modifiers == key.modifiers,
			which + " lost or changed \"modifiers\"");
		Require(message.FindInt32("raw_char", &rawChar) == B_OK && rawChar == key.rawChar,
			which + " lost or changed \"raw_char\"");
		// The first byte as a signed number: for the two-byte character 0xc3 is compared as -61.
		Require(message.FindInt8("byte", &byte) == B_OK && byte == (int8)key.bytes[0],
			which + " lost or changed \"byte\"");
		// For "when" and "states" only their presence is required, as the sent key gives no value
		// to compare with.
		Require(message.FindInt64("when", &when) == B_OK, which + " lost \"when\"");
		Require(message.FindData("states", B_UINT8_TYPE, &states, &statesSize) == B_OK,
			which + " lost \"states\"");
		// The seven are bytes, key, modifiers, raw_char, byte, when and states. An added field
		// fails just as a lost one does.
		Require(message.CountNames(B_ANY_TYPE) == 7,
			which + " has " + std::to_string(message.CountNames(B_ANY_TYPE))
				+ " fields, not the window's 7");
	}
	return "";
}

// A handler that is not attached to a looper, so no message can properly reach it. The count is
// atomic because a mistaken call could come from another thread.
class LooseHandler : public BHandler {
public:
	LooseHandler() : BHandler("in no looper") {}
	void MessageReceived(BMessage*) override { fReceived++; }
	std::atomic<int> fReceived{0};
};

std::string CheckNoHandler(CheckHost& host, const CheckOptions&)
{
	LooseHandler loose;
	uint8 rows[VIS_SPECTRUM_BINS] = {};
	VisAudioInfoStruct frame = Frame(1, rows);
	// `loose` is declared outside the loop and so outlives the plug-in that holds a pointer to it.
	for (BHandler* handler : {(BHandler*)NULL, (BHandler*)&loose}) {
		std::string which = handler == NULL ? "without a handler" : "with a handler in no looper";
		VisualizationPlugin* plugin = host.Start(handler);
		BWindow* window = host.AddonWindow();
		if (window != NULL) {
			Step("a key typed in the window, " + which);
			kit::DeliverKey(window, B_KEY_DOWN, "a", 0x3c, 0, 'a');
			Step("the user closing the window, " + which);
			kit::DeliverCloseRequest(window);
			Require(host.WaitForNoAddonWindow(), "the window did not close " + which);
		}
		Step("Render, " + which);
		plugin->Render(&frame);
		host.Finish(plugin);
		host.RequireNothingLeft("Cleanup " + which);
	}
	// The host's own handler was not passed to Start in either pass, so anything it received was
	// posted to a handler the add-on was not given.
	host.Drain();
	Require(host.Received().empty(), "the host's handler got messages it was never given");
	Require(loose.fReceived == 0, "a handler in no looper received a message");
	return "";
}

// Threads

struct Workers {
	// Calls Render and SongInfo from a thread each until stopped. The threads keep pointers to
	// this object and to the plug-in, so the object must stay where it is and Stop must have
	// returned before the plug-in is destroyed.
	std::atomic<bool> stop{false};
	std::atomic<int> renders{0};
	std::thread renderer;
	std::thread songs;

	void Start(VisualizationPlugin* plugin)
	{
		renderer = std::thread([this, plugin] {
			uint8 rows[2 * VIS_SPECTRUM_BINS];
			VisAudioInfoStruct frame = Frame(2, rows);
			for (int i = 0; !stop; i++) {
				// Gives every frame other contents than the one before: 0, 37, 74 and so on,
				// wrapping at 256, so that frame 7 has 259 - 256 = 3.
				memset(rows, (i * 37) & 0xff, sizeof(rows));
				frame.timestamp = i * 16667;
				plugin->Render(&frame);
				// Counted after Render returns, so a call that hangs does not count.
				renders++;
			}
		});
		songs = std::thread([this, plugin] {
			SongInfoStruct song = {};
			for (int i = 0; !stop; i++) {
				snprintf(song.songText, sizeof(song.songText), "Song %d", i);
				song.trackNumber = i;
				plugin->SongInfo(&song);
			}
		});
	}

	// Lets at least `count` more frames render.
	bool WaitForRenders(int count)
	{
		// Relative to the frames done so far: with 12 rendered and a count of 5 it waits for 17. A
		// count of 0 is met at once. False means the wait ran out.
		int until = renders + count;
		return WaitUntil([&] { return renders >= until; });
	}

	void Stop()
	{
		// Can be called more than once, as a joined thread is no longer joinable. A Render or
		// SongInfo that does not return keeps the join waiting, and then the runner's time limit
		// ends the check.
		stop = true;
		if (renderer.joinable())
			renderer.join();
		if (songs.joinable())
			songs.join();
	}
	// Needed when a failed Require leaves the block early: destroying a std::thread that was not
	// joined ends the whole process, and the failure text would be lost.
	~Workers() { Stop(); }
};

std::string CheckRenderAndSongInfo(CheckHost& host, const CheckOptions&)
{
	VisualizationPlugin* plugin = host.Start();
	{
		// The inner block makes sure both threads have ended before Finish takes the plug-in away
		// from under them.
		Workers workers;
		Step("Render and SongInfo from two threads at once");
		workers.Start(plugin);
		bool rendered = workers.WaitForRenders(500);
		workers.Stop();
		Require(rendered, "Render stopped while SongInfo ran on another thread");
	}
	host.Finish(plugin);
	host.RequireNothingLeft("Cleanup");
	return "";
}

std::string CheckCloseWhileRunning(CheckHost& host, const CheckOptions& options)
{
	// A fixed seed gives the same series of delays in each run, though how the threads interleave
	// still varies.
	std::mt19937 random(20261224);
	for (int32 round = 1; round <= options.rounds; round++) {
		std::string label = "round " + std::to_string(round) + ": ";
		VisualizationPlugin* plugin = host.Start();
		BWindow* window = host.AddonWindow();
		{
			Workers workers;
			Step(label + "Render and SongInfo from two threads");
			workers.Start(plugin);
			// Between 0 and 30 frames pass first, so that over the rounds the close falls at
			// different moments, including right after the start.
			Require(workers.WaitForRenders(std::uniform_int_distribution<int>(0, 30)(random)),
				label + "Render stopped");
			// Every fourth round leaves the window open, so that Finish has to close it soon after
			// the threads stop. Of five rounds, 1, 2, 3 and 5 have a user close and round 4 has
			// none.
			if (window != NULL && round % 4 != 0) {
				Step(label + "the user closing the window while Render and SongInfo run");
				kit::DeliverCloseRequest(window);
				Require(host.WaitForNoAddonWindow(), label + "the window did not close");
			}
			Step(label + "Render and SongInfo after the close");
			Require(workers.WaitForRenders(5), label + "Render stopped after the close");
		}
		host.Finish(plugin);
		// Drops the ": " at the end of the label: "round 12: " becomes "round 12".
		host.RequireNothingLeft(label.substr(0, label.size() - 2));
		// Every thread the window started has ended before the add-on could
		// be unloaded.
		Step(label + "waiting for the window's thread to end");
		Require(kit::WaitForKitThreads(host.HostKitThreads(), CheckHost::kWaitBound) == B_OK,
			label
				+ "a thread the add-on's window started is still running after its "
				  "destruction");
	}
	return std::to_string(options.rounds) + " rounds";
}

// Speed

std::string Milliseconds(double seconds)
{
	// 0.00125 seconds gives "1.250 ms".
	char text[32];
	snprintf(text, sizeof(text), "%.3f ms", seconds * 1000);
	return text;
}

std::string CheckSpeed(CheckHost& host, const CheckOptions&)
{
	VisualizationPlugin* plugin = host.Start();
	SongInfoStruct song = {};
	strcpy(song.songText, "Speed");
	plugin->SongInfo(&song);

	// Four seconds of frames at 60 a second, rows that change as music does.
	const int kFrames = 240;
	std::vector<double> costs;
	costs.reserve(kFrames);
	std::mt19937 random(3);
	uint8 rows[2 * VIS_SPECTRUM_BINS];
	VisAudioInfoStruct frame = Frame(2, rows);
	struct timespec next;
	clock_gettime(CLOCK_MONOTONIC, &next);
	Step("Render at 60 frames a second");
	for (int i = 0; i < kFrames; i++) {
		// The random part reaches 159 and the moving part 95, so a bin is at most 254 and fits its
		// byte. The moving part shifts with the frame number, so no two frames in a row look
		// alike.
		for (int b = 0; b < 2 * VIS_SPECTRUM_BINS; b++)
			rows[b] = (uint8)std::min<int>(255, (int)(random() % 160) + (i * 7 + b * 3) % 96);
		frame.timestamp = (bigtime_t)i * 16667;
		// The clock starts once the rows are filled, so only Render itself is measured.
		auto start = std::chrono::steady_clock::now();
		plugin->Render(&frame);
		costs.push_back(
			std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		// The wake-up time is counted on from the previous one, not from now, so the time spent in
		// Render does not stretch the interval between frames.
		next.tv_nsec += 16666667;
		// tv_nsec must stay below one second. One subtraction is enough, as each step adds far
		// less than that.
		if (next.tv_nsec >= 1000000000) {
			next.tv_nsec -= 1000000000;
			next.tv_sec++;
		}
		clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
	}
	// The plug-in is ended before the times are judged, so one that is too slow is still taken
	// down in order.
	host.Finish(plugin);

	std::sort(costs.begin(), costs.end());
	double median = costs[costs.size() / 2];
	// With 240 sorted times the median is at index 120 and the p99 at 240 * 99 / 100 = 237, which
	// leaves the two slowest frames out. A single hiccup of the machine therefore does not fail
	// the check.
	double p99 = costs[std::min(costs.size() - 1, costs.size() * 99 / 100)];
	std::string measured = "Render median " + Milliseconds(median) + ", p99 " + Milliseconds(p99)
		+ " of a " + Milliseconds(kFrameSeconds) + " frame";
	// Both limits are shares of one frame's length, and the failure text carries the full
	// measurement along with the limit that was broken.
	Require(median <= kMedianFrameShare * kFrameSeconds,
		measured + "; the median must stay under "
			+ Milliseconds(kMedianFrameShare * kFrameSeconds));
	Require(p99 <= kP99FrameShare * kFrameSeconds,
		measured + "; the p99 must stay under " + Milliseconds(kP99FrameShare * kFrameSeconds));
	return measured;
}

struct CheckEntry {
	CheckInfo info;
	CheckFunc run;
};

// Built on the first call and kept until the program ends. Its order is the order AllChecks gives,
// and a new check becomes known by name through an entry here.
const std::vector<CheckEntry>& Entries()
{
	static const std::vector<CheckEntry> entries = {
		{{"load", 1, "the file loads; NewPlugin exists with C linkage and makes a plug-in"},
			CheckLoad},
		{{"load.fields", 1, "NewPlugin sets entryCode only; name, about text and flags"},
			CheckFields},
		{{"lifecycle.no-init", 1, "made and destroyed without Init"}, CheckWithoutInit},
		{{"lifecycle.init-cleanup", 1, "Init, Cleanup, destruction leave nothing behind"},
			CheckInitCleanup},
		{{"lifecycle.destroy-running", 1, "destroyed while running, without Cleanup"},
			CheckDestroyRunning},
		{{"lifecycle.cleanup-twice", 2, "Cleanup called twice"}, CheckCleanupTwice},
		{{"outside-running", 1, "Render, SongInfo and Cleanup before Init and after Cleanup"},
			CheckOutsideRunning},
		{{"messages.user-close", 1, "a user close posts exactly one close notice"}, CheckUserClose},
		{{"messages.cleanup-no-notice", 1, "Cleanup and destruction post no close notice"},
			CheckCleanupNoNotice},
		{{"render.row-counts", 2, "Render with 0, 1, 2, 8, huge and negative row counts"},
			CheckRowCounts},
		{{"render.bins", 2, "Render with every bin 0 and every bin 255"}, CheckBins},
		{{"songinfo.odd-records", 2, "SongInfo with records without a zero byte, odd fields"},
			CheckSongRecords},
		{{"messages.key-down", 3, "keys going down are forwarded as copies with their fields"},
			CheckKeyDown},
		{{"messages.no-handler", 3, "no handler, or a handler in no looper: nothing posted"},
			CheckNoHandler},
		{{"render.rows-unchanged", 3, "Render leaves the host's rows and frame record alone"},
			CheckRowsUnchanged},
		{{"songinfo.record-unchanged", 3, "SongInfo leaves the host's song record alone"},
			CheckSongUnchanged},
		{{"lifecycle.rounds", 4, "Init and Cleanup repeated; no resource grows"}, CheckRounds},
		{{"threads.render-songinfo", 4, "Render and SongInfo from two threads at once"},
			CheckRenderAndSongInfo},
		{{"threads.close-while-running", 4, "a user close while Render and SongInfo run"},
			CheckCloseWhileRunning},
		{{"speed.render", 5, "Render's cost at 60 frames a second"}, CheckSpeed},
	};
	return entries;
}

} // namespace

const std::vector<CheckInfo>& AllChecks()
{
	// Copied once from the table. The vector is not changed afterwards, so the pointers FindCheck
	// returns into it stay valid.
	static const std::vector<CheckInfo> checks = [] {
		std::vector<CheckInfo> infos;
		for (const CheckEntry& entry : Entries())
			infos.push_back(entry.info);
		return infos;
	}();
	return checks;
}

// The name must match exactly; NULL means there is no such check. The result points into AllChecks
// and is not the caller's to delete.
const CheckInfo* FindCheck(const std::string& name)
{
	for (const CheckInfo& info : AllChecks()) {
		if (name == info.name)
			return &info;
	}
	return NULL;
}

std::string RunCheck(const std::string& name, const std::string& path, const CheckOptions& options)
{
	for (const CheckEntry& entry : Entries()) {
		if (name == entry.info.name) {
			// Made only after the name is found, so an unknown name fails without a host for the
			// add-on.
			CheckHost host(path);
			std::string detail = entry.run(host, options);
			// Part of the check: the detail is returned only once Unload has come back. When the
			// check itself throws, this line is skipped and the host is simply destroyed.
			host.Unload();
			return detail;
		}
	}
	throw CheckFailure("no check named " + name);
}
