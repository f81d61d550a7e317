/*
 * Checks which song name MediaPlayerNames gives while players on a session bus begin, change
 * track, stop playing and leave. The tests that need a bus start their own and put its address in
 * the environment first, since MediaPlayerNames is given none. Changes arrive in their own time,
 * so the tests poll with WaitFor. The second value from SongText must grow when the name changes.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <MediaPlayerNames.h>

#include "BusMediaPlayer.h"
#include "Scoped.h"
#include "SoundServer.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace {

// ASSERT macros cannot be used in a constructor, so a failed start is kept in `started` for the
// tests to check. The address is declared after the bus and so is destroyed before it.
struct Bus {
	SessionBus bus;
	bool started = false;
	std::unique_ptr<ScopedEnvironment> address;

	Bus()
	{
		std::string error;
		started = bus.Start(&error);
		EXPECT_TRUE(started) << error;
		if (started)
			address.reset(new ScopedEnvironment("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str()));
	}
};

// Has `player` play "Artist A - First" as alpha on `bus`, and `names` follow
// it, counting the changes it tells of, until the name is there.
void FollowAlpha(
	Bus& bus, BusMediaPlayer* player, MediaPlayerNames* names, std::atomic<int>* changes)
{
	ASSERT_TRUE(bus.started);
	std::string error;
	ASSERT_TRUE(player->Start(bus.bus.Address(), "alpha", "Artist A", "First", true, &error))
		<< error;
	ASSERT_EQ(names->Start("", [changes] { (*changes)++; }), B_OK) << names->ErrorMessage();
	ASSERT_TRUE(WaitFor([&] { return names->SongText() == "Artist A - First"; }))
		<< names->SongText();
}

}

TEST(MediaPlayerNamesTest, FollowsThePlayingPlayersTrack)
{
	Bus bus;
	BusMediaPlayer player;
	std::atomic<int> changes(0);
	MediaPlayerNames names;
	// An ASSERT inside the helper only leaves the helper; this wrapper ends the test as well.
	ASSERT_NO_FATAL_FAILURE(FollowAlpha(bus, &player, &names, &changes));
	EXPECT_GT(changes, 0);

	const struct {
		const char* artist;
		const char* title;
		bool playing;
		const char* shown;
	} kSteps[] = {
		{"Artist B", "Second", true, "Artist B - Second"},
		{"", "Untitled artist", true, "Untitled artist"},
		{"Artist B", "Second", false, ""},
		{"Artist C", "Third", true, "Artist C - Third"},
	};
	for (const auto& step : kSteps) {
		SCOPED_TRACE(step.shown);
		// Read before the track is set: read later, it might already count the change, and `after`
		// would not be greater.
		uint64 before = 0;
		names.SongText(&before);
		player.SetTrack(step.artist, step.title, step.playing);
		ASSERT_TRUE(WaitFor([&] { return names.SongText() == step.shown; })) << names.SongText();
		uint64 after = 0;
		names.SongText(&after);
		EXPECT_GT(after, before);
	}

	// The player leaves the bus: no name.
	player.Stop();
	EXPECT_TRUE(WaitFor([&] { return names.SongText().empty(); })) << names.SongText();
}

TEST(MediaPlayerNamesTest, ChoosesThePlayerThatBeganLastOrTheOneAskedFor)
{
	Bus bus;
	ASSERT_TRUE(bus.started);
	std::string error;
	BusMediaPlayer alpha, beta;
	ASSERT_TRUE(alpha.Start(bus.bus.Address(), "alpha", "A", "Alpha song", true, &error)) << error;
	// The wanted name "beta" below has to match this player despite its ".instance42" ending.
	ASSERT_TRUE(beta.Start(bus.bus.Address(), "beta.instance42", "B", "Beta song", false, &error))
		<< error;

	// Alpha plays, then beta begins, then alpha's track changes.
	const struct {
		const char* wanted;
		const char* beforeBeta;
		const char* atTheEnd;
	} kCases[] = {
		{"", "A - Alpha song", "B - Beta song"},
		{"alpha", "A - Alpha song", "A - Alpha again"},
		{"beta", "", "B - Beta song"},
	};
	for (const auto& which : kCases) {
		SCOPED_TRACE(std::string("--player ") + which.wanted);
		// The cases share both players, so each begins again with alpha playing and beta silent.
		alpha.SetTrack("A", "Alpha song", true);
		beta.SetTrack("B", "Beta song", false);
		MediaPlayerNames names;
		ASSERT_EQ(names.Start(which.wanted, nullptr), B_OK) << names.ErrorMessage();
		// For "beta" the name is empty from the start, so waiting for an empty name would prove
		// nothing.
		if (which.beforeBeta[0] != '\0') {
			ASSERT_TRUE(WaitFor([&] { return names.SongText() == which.beforeBeta; }))
				<< names.SongText();
		}
		beta.SetTrack("B", "Beta song", true);
		// A new track in a player that is already playing is not a new beginning: with no player
		// asked for, beta's song stays.
		alpha.SetTrack("A", "Alpha again", true);
		EXPECT_TRUE(WaitFor([&] { return names.SongText() == which.atTheEnd; }))
			<< names.SongText();
	}
}

TEST(MediaPlayerNamesTest, ALostBusClearsTheNameAndSaysSo)
{
	Bus bus;
	BusMediaPlayer player;
	std::atomic<int> changes(0);
	MediaPlayerNames names;
	ASSERT_NO_FATAL_FAILURE(FollowAlpha(bus, &player, &names, &changes));
	EXPECT_FALSE(names.Lost());
	uint64 before = 0;
	names.SongText(&before);
	int changesBefore = changes;

	bus.bus.Stop();
	// Nothing below waits, so the cleared name, its raised count and the callback must all be in
	// place once Lost() is true.
	ASSERT_TRUE(WaitFor([&] { return names.Lost(); }));
	uint64 after = 0;
	EXPECT_EQ(names.SongText(&after), "");
	EXPECT_GT(after, before);
	EXPECT_GT(changes, changesBefore);
	EXPECT_EQ(names.ErrorMessage(), "lost the session bus for the song's name");
}

TEST(MediaPlayerNamesTest, WithoutASessionBusStartFails)
{
	TempFolder folder;
	ScopedEnvironment nowhere(
		"DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder / "no-bus").c_str());
	MediaPlayerNames names;
	EXPECT_EQ(names.Start("", nullptr), B_IO_ERROR);
	EXPECT_NE(names.ErrorMessage().find("session bus"), std::string::npos);
	EXPECT_EQ(names.SongText(), "");
}
