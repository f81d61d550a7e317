/*
 * Checks the band layout and its inverse lookup together: edges rise by a constant ratio from 40
 * Hz to 16 kHz, the top bands split what remains up to half the sample rate, and BandOf must agree
 * with Edge and Center.
 */
#include <SpectrumBands.h>

#include <gtest/gtest.h>

#include <math.h>

TEST(SpectrumBandsTest, ShownBandsSpanFortyHertzToSixteenKilohertz)
{
	// At 22050 the Nyquist frequency is only 11025 Hz, yet the shown edges must still run to 16
	// kHz: they don't depend on the rate.
	for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f}) {
		SCOPED_TRACE(rate);
		EXPECT_FLOAT_EQ(SpectrumBands::Edge(0, rate), 40.0f);
		EXPECT_NEAR(SpectrumBands::Edge(SpectrumBands::kShownBandCount, rate), 16000.0f, 0.5f);
		// Every shown band is the same fraction of the range.
		for (int32 edge = 1; edge <= SpectrumBands::kShownBandCount; edge++) {
			// 16000 / 40 = 400 spread over 60 equal ratios, about 1.105 per band, so this holds
			// only while kShownBandCount is 60.
			EXPECT_NEAR(SpectrumBands::Edge(edge, rate) / SpectrumBands::Edge(edge - 1, rate),
				powf(400.0f, 1.0f / 60.0f), 1e-4f);
		}
	}
}

TEST(SpectrumBandsTest, TopBandsReachTheNyquistFrequency)
{
	EXPECT_NEAR(SpectrumBands::Edge(SpectrumBands::kBandCount, 48000), 24000.0f, 0.5f);
	EXPECT_NEAR(SpectrumBands::Edge(SpectrumBands::kBandCount, 44100), 22050.0f, 0.5f);
	for (int32 edge = SpectrumBands::kShownBandCount + 1; edge <= SpectrumBands::kBandCount;
		 edge++) {
		EXPECT_GT(SpectrumBands::Edge(edge, 48000), SpectrumBands::Edge(edge - 1, 48000));
	}

	// Without room above 16 kHz the top bands are empty.
	for (int32 edge = SpectrumBands::kShownBandCount; edge <= SpectrumBands::kBandCount; edge++)
		EXPECT_NEAR(SpectrumBands::Edge(edge, 22050), 16000.0f, 0.5f);
}

TEST(SpectrumBandsTest, BandOfFindsTheBandHoldingAFrequency)
{
	for (int32 band = 0; band < SpectrumBands::kBandCount; band++) {
		SCOPED_TRACE(band);
		EXPECT_EQ(SpectrumBands::BandOf(SpectrumBands::Center(band, 48000), 48000), band);
		// Just above the lower edge, 40.004 Hz for band 0, so that rounding can't drop the
		// frequency into the band below.
		EXPECT_EQ(SpectrumBands::BandOf(SpectrumBands::Edge(band, 48000) * 1.0001f, 48000), band);
	}
	// -1 means no band: below the first edge, at the Nyquist frequency itself, or above 16 kHz
	// when the top bands are empty.
	EXPECT_EQ(SpectrumBands::BandOf(39.0f, 48000), -1);
	EXPECT_EQ(SpectrumBands::BandOf(24000.0f, 48000), -1);
	EXPECT_EQ(SpectrumBands::BandOf(17000.0f, 22050), -1);
}
