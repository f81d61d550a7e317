#include "X11Fixture.h"

#include <thread>
#include <vector>

namespace {

struct ShotCase {
	const char* name;
	BRect frame;
};

// Odd widths give rows that the bitmap pads and the screen does not.
const ShotCase kShots[] = {
	{"wide", BRect(100, 100, 349, 199)},
	{"odd_sizes_at_the_corner", BRect(0, 0, 76, 32)},
	{"at_the_far_edges", BRect(900, 700, 1023, 767)},
};

/* Cases print as their names in test listings. */
void PrintTo(const ShotCase& c, std::ostream* os)
{
	*os << c.name;
}

class X11ShotTest : public X11Test, public testing::WithParamInterface<ShotCase> {};

TEST_P(X11ShotTest, ScreenShowsWhatTheViewDrew)
{
	BRect frame = GetParam().frame;
	int32 width = frame.IntegerWidth() + 1;
	int32 height = frame.IntegerHeight() + 1;
	std::unique_ptr<BBitmap> pattern(MakePattern(width, height, 0));
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(frame, "Shot", B_NOT_RESIZABLE, probe);
	window->View()->SetBitmap(pattern.get());
	ASSERT_NE(ShowAndFind(window, "Shot", *probe), 0u);
	ASSERT_TRUE(window->Lock());
	window->Sync();
	window->Unlock();

	std::string first;
	EXPECT_EQ(ScreenMismatches(frame, pattern.get(), &first), 0) << first;
	Quit(window);
}

INSTANTIATE_TEST_SUITE_P(Frames, X11ShotTest, testing::ValuesIn(kShots),
	[](const testing::TestParamInfo<ShotCase>& info) { return std::string(info.param.name); });

TEST_F(X11Test, UncoveredWindowShowsItsContentAgain)
{
	const BRect frame(200, 150, 459, 309);
	std::unique_ptr<BBitmap> pattern(MakePattern(260, 160, 5));
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(frame, "Exposed", 0, probe);
	window->View()->SetBitmap(pattern.get());
	ASSERT_NE(ShowAndFind(window, "Exposed", *probe), 0u);

	// Another client's window over it, then gone: the server asks the window for the
	// uncovered part, as it has kept none of it.
	const unsigned long kRed = 0xff0000;
	Window cover = XProbe::Cover(frame.InsetByCopy(20, 20), kRed);
	std::string first;
	int32 covered = ScreenMismatches(frame, pattern.get(), &first);
	EXPECT_GT(covered, 0) << "the cover did not show";
	XProbe::Destroy(cover);
	EXPECT_TRUE(WaitFor([&] { return ScreenMismatches(frame, pattern.get(), &first) == 0; }))
		<< first;
	Quit(window);
}

TEST_F(X11Test, WindowsPresentingFromSeveralThreadsStayCorrect)
{
	// Each thread draws new content into its own window and presents it, while the others
	// do the same, then reads the screen where its window is.
	const int kWindows = 4;
	const int kRounds = 25;
	const int32 kWidth = 200;
	const int32 kHeight = 150;
	std::vector<std::shared_ptr<Probe>> probes;
	std::vector<ProbeWindow*> windows;
	std::vector<std::unique_ptr<BBitmap>> drawn; // what each view draws now
	for (int i = 0; i < kWindows; i++) {
		BRect frame(20 + i * 240, 40 + (i % 2) * 300, 20 + i * 240 + kWidth - 1,
			40 + (i % 2) * 300 + kHeight - 1);
		std::string title = "Concurrent " + std::to_string(i);
		probes.push_back(std::make_shared<Probe>());
		windows.push_back(new ProbeWindow(frame, title.c_str(), 0, probes[i]));
		drawn.emplace_back(MakePattern(kWidth, kHeight, i * 64));
		windows[i]->View()->SetBitmap(drawn[i].get());
		ASSERT_NE(ShowAndFind(windows[i], title, *probes[i]), 0u);
	}

	std::vector<std::thread> threads;
	std::vector<int> mismatched(kWindows, 0);
	std::vector<std::string> firstMismatch(kWindows);
	for (int i = 0; i < kWindows; i++) {
		threads.emplace_back([&, i] {
			ProbeWindow* window = windows[i];
			std::unique_ptr<BBitmap> current;
			for (int round = 1; round <= kRounds; round++) {
				std::unique_ptr<BBitmap> next(MakePattern(kWidth, kHeight, i * 64 + round));
				if (!window->Lock())
					return;
				// Drawn now, and again the same if the window redraws the view.
				window->View()->SetBitmap(next.get());
				window->View()->DrawBitmap(next.get(), BPoint(0, 0));
				window->Sync();
				BRect frame = window->Frame();
				window->Unlock();
				current = std::move(next);
				std::string where;
				if (ScreenMismatches(frame, current.get(), &where) != 0 && mismatched[i]++ == 0)
					firstMismatch[i] = "round " + std::to_string(round) + ": " + where;
			}
			// The view draws the last content for as long as the window lives.
			drawn[i] = std::move(current);
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int i = 0; i < kWindows; i++) {
		EXPECT_EQ(mismatched[i], 0) << "window " << i << ", " << firstMismatch[i];
		Quit(windows[i]);
	}
}

/* Frames presented one after another without waiting for the server, by the seeds of their
   patterns; the window must end showing the last one exactly. */
struct SequenceCase {
	const char* name;
	std::vector<int32> seeds;
};

std::vector<int32> Counting(int32 count)
{
	std::vector<int32> seeds;
	for (int32 i = 0; i < count; i++)
		seeds.push_back(i * 3 + 1);
	return seeds;
}

std::vector<int32> InTurn(int32 count)
{
	std::vector<int32> seeds;
	for (int32 i = 0; i < count; i++)
		seeds.push_back(i % 2 == 0 ? 10 : 20);
	return seeds;
}

void PrintTo(const SequenceCase& c, std::ostream* os)
{
	*os << c.name;
}

const SequenceCase kSequences[] = {
	// Faster than the server reads: presents find both images in use.
	{"every_frame_new", Counting(300)},
	// The last frame equals the one two before it, which the image written next still holds:
	// it is new to the screen all the same.
	{"two_frames_in_turn", InTurn(201)},
	{"the_same_frame_again", {5, 5, 5, 5, 5}},
	{"new_then_the_same", {1, 2, 3, 3, 3}},
	{"back_to_an_old_one", {7, 8, 9, 7}},
};

class X11SequenceTest : public X11Test, public testing::WithParamInterface<SequenceCase> {};

TEST_P(X11SequenceTest, WindowShowsTheLastFrameExactly)
{
	const BRect frame(40, 60, 289, 159);
	const int32 width = 250;
	const int32 height = 100;
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(frame, "Sequence", B_NOT_RESIZABLE, probe);
	std::unique_ptr<BBitmap> first(MakePattern(width, height, 99));
	window->View()->SetBitmap(first.get());
	ASSERT_NE(ShowAndFind(window, "Sequence", *probe), 0u);

	std::vector<std::unique_ptr<BBitmap>> frames;
	for (int32 seed : GetParam().seeds)
		frames.emplace_back(MakePattern(width, height, seed));
	for (const auto& next : frames) {
		ASSERT_TRUE(window->Lock());
		// Drawn now, and again the same if the window redraws the view.
		window->View()->SetBitmap(next.get());
		window->View()->DrawBitmap(next.get(), BPoint(0, 0));
		window->Flush();
		window->Unlock();
	}
	ASSERT_TRUE(window->Lock());
	window->Sync();
	window->Unlock();

	std::string where;
	EXPECT_EQ(ScreenMismatches(frame, frames.back().get(), &where), 0) << where;
	Quit(window);
}

INSTANTIATE_TEST_SUITE_P(Presents, X11SequenceTest, testing::ValuesIn(kSequences),
	[](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST_F(X11Test, FrameEqualToTheShownOneSendsNothing)
{
	const BRect frame(300, 200, 499, 319);
	std::unique_ptr<BBitmap> shown(MakePattern(200, 120, 40));
	std::unique_ptr<BBitmap> other(MakePattern(200, 120, 41));
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(frame, "Unchanged", B_NOT_RESIZABLE, probe);
	window->View()->SetBitmap(shown.get());
	Window xWindow = ShowAndFind(window, "Unchanged", *probe);
	ASSERT_NE(xWindow, 0u);
	auto present = [window](const BBitmap* bitmap) {
		ASSERT_TRUE(window->Lock());
		window->View()->SetBitmap(bitmap);
		window->View()->DrawBitmap(bitmap, BPoint(0, 0));
		window->Sync();
		window->Unlock();
	};
	present(shown.get());
	std::string where;
	ASSERT_EQ(ScreenMismatches(frame, shown.get(), &where), 0) << where;

	// Paint of the test's own over the window, which the window is not told of: a frame put
	// again would cover it.
	const unsigned long kGreen = 0x00ff00;
	const BRect painted(10, 10, 59, 39);
	XProbe::Paint(xWindow, painted, kGreen);
	// The painted pixels the pattern does not have green at.
	int32 covered = 0;
	const rgb_color* colors = system_colors()->color_list;
	const uint8* indices = static_cast<const uint8*>(shown->Bits());
	for (int32 y = (int32)painted.top; y <= (int32)painted.bottom; y++) {
		for (int32 x = (int32)painted.left; x <= (int32)painted.right; x++) {
			rgb_color color = colors[indices[y * shown->BytesPerRow() + x]];
			covered += color.red != 0 || color.green != 255 || color.blue != 0;
		}
	}
	ASSERT_GT(covered, 0);
	present(shown.get());
	EXPECT_EQ(ScreenMismatches(frame, shown.get(), &where), covered)
		<< "an unchanged frame was sent again";

	present(other.get());
	EXPECT_EQ(ScreenMismatches(frame, other.get(), &where), 0) << where;
	Quit(window);
}

}
