/*
 * Checks the audio outputs through the interface they share: the list of names, the silent output,
 * and the PulseAudio output when no server can be reached. Each output is taken through its states
 * in order, from Write before Open to calls after a refusal or a Close. The PulseAudio test
 * changes PULSE_SERVER for the whole process and puts it back at its end.
 */
#include <AudioOutput.h>
#include <PulseOutput.h>
#include <SilentOutput.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

TEST(AudioOutputTest, OutputsAreMadeByName)
{
	// The name list has no length; a NULL pointer ends it.
	for (const char* const* name = AudioOutputNames(); *name != NULL; name++) {
		std::unique_ptr<AudioOutput> output(CreateAudioOutput(*name));
		ASSERT_NE(output, nullptr) << *name;
		EXPECT_STREQ(output->Name(), *name);
	}
	EXPECT_EQ(CreateAudioOutput("loudspeaker"), nullptr);
}

TEST(AudioOutputTest, SilentOutputTakesEverythingAtOnce)
{
	SilentOutput output;
	// Write counts frames, not samples: 4800 stereo frames are 9600 floats.
	std::vector<float> frames(2 * 4800, 0.25f);
	EXPECT_EQ(output.Write(frames.data(), 4800), B_NO_INIT);
	EXPECT_NE(output.ErrorMessage(), "");

	EXPECT_EQ(output.Open(0, 2), B_BAD_VALUE);
	EXPECT_EQ(output.Open(48000, 0), B_BAD_VALUE);
	ASSERT_EQ(output.Open(48000, 2), B_OK);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(output.Write(frames.data(), 4800), B_OK);
	EXPECT_EQ(output.FramesWritten(), 3 * 4800);
	EXPECT_EQ(output.Latency(), 0);
	EXPECT_EQ(output.Drain(), B_OK);
	EXPECT_EQ(output.Flush(), B_OK);

	// A new stream counts from nothing; a closed one takes nothing.
	ASSERT_EQ(output.Open(44100, 1), B_OK);
	EXPECT_EQ(output.FramesWritten(), 0);
	output.Close();
	EXPECT_EQ(output.Write(frames.data(), 1), B_NO_INIT);
}

TEST(AudioOutputTest, PulseOutputWithoutAServerFailsCleanly)
{
	// A server address where none can be listening.
	const char* previous = getenv("PULSE_SERVER");
	// Copied, because the text getenv points to may change or vanish at the next setenv.
	std::string saved = previous != NULL ? previous : "";
	setenv("PULSE_SERVER", "unix:/nonexistent/zedizazi-test/native", 1);

	PulseOutput output;
	EXPECT_EQ(output.Open(48000, 2), B_IO_ERROR);
	std::string message = output.ErrorMessage();
	EXPECT_NE(message.find("sound server"), std::string::npos) << message;

	std::vector<float> frames(2 * 480, 0.0f);
	EXPECT_EQ(output.Write(frames.data(), 480), B_NO_INIT);
	EXPECT_EQ(output.Latency(), 0);
	// With no stream open there is nothing to play out or drop, so both succeed while Write is
	// refused.
	EXPECT_EQ(output.Drain(), B_OK);
	EXPECT_EQ(output.Flush(), B_OK);

	// A format no server takes is refused before any connection.
	EXPECT_EQ(output.Open(48000, 0), B_BAD_VALUE);
	EXPECT_EQ(output.Open(-1, 2), B_BAD_VALUE);

	// EXPECT checks do not leave the test, so this point is reached after a failure too; an ASSERT
	// above would skip it.
	if (previous != NULL)
		setenv("PULSE_SERVER", saved.c_str(), 1);
	else
		unsetenv("PULSE_SERVER");
}
