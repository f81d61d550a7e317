#include "X11Fixture.h"
#include "XvfbEnvironment.h"

namespace {

// A 16-bit screen (5, 6 and 5 bits of red, green and blue): pixels are converted on the way
// to the screen and back. Its size is not the headless display's.
testing::Environment* const kServer =
	testing::AddGlobalTestEnvironment(new XvfbEnvironment("800x600x16"));

// Half a step of 5 bits, in 8-bit units, and one more for rounding: a component that lands
// in another channel or byte is far off.
const int kTolerance = 5;

TEST_F(X11Test, ScreenIsTheRootWindowsSize)
{
	EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 799, 599));
}

TEST_F(X11Test, SixteenBitScreenShowsWhatTheViewDrew)
{
	const BRect frame(30, 20, 290, 140);
	std::unique_ptr<BBitmap> pattern(MakePattern(261, 121, 3));
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(frame, "Sixteen", 0, probe);
	window->View()->SetBitmap(pattern.get());
	ASSERT_NE(ShowAndFind(window, "Sixteen", *probe), 0u);
	ASSERT_TRUE(window->Lock());
	window->Sync();
	window->Unlock();

	std::string first;
	EXPECT_EQ(ScreenMismatches(frame, pattern.get(), &first, kTolerance), 0) << first;
	Quit(window);
}

}
