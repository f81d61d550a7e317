#ifndef ZEDIZAZI_COMMAND_LINE_H
#define ZEDIZAZI_COMMAND_LINE_H

#include <SupportDefs.h>

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

/* The command line's words in the program's own voice: checks of option
   values that say what is wrong with them ("--fps: 'abc' is not a number"),
   moments in time as people write them, the one-line message for any parse
   error, and suggestions for a mistyped verb or option. */

// The most frames a second that play and render take: the fastest screens'
// rate.
const int32 kMostFramesPerSecond = 240;

// A whole number from `low` to `high`.
CLI::Validator WholeNumber(int64 low, int64 high);
// A number above 0.
CLI::Validator PositiveNumber();
// A number from `low` to `high`.
CLI::Validator NumberFrom(double low, double high);
// One of `words`.
CLI::Validator OneOf(const std::vector<std::string>& words);
// A moment: seconds ("90", "1.5"), m:ss ("1:30", "1:30.5") or h:mm:ss.
CLI::Validator Moment();
// A moment above 0, for a length.
CLI::Validator Length();

// Reads a moment as Moment() takes it, in microseconds, rounded to the
// nearest: true, or false when `text` is not one.
bool ParseMoment(const std::string& text, bigtime_t* usecs);
// A length or moment as people read it, to the millisecond: "0:30",
// "4:05.5", "1:02:03".
std::string FormatMoment(bigtime_t usecs);

// The one line that says what is wrong with a command line, from a parse
// error of `verb` ("" for none). CLI11's own texts are rephrased.
std::string ParseErrorText(const CLI::ParseError& error, const std::string& verb);

// What is wrong with the arguments `verb` did not take (an unknown option,
// a positional argument too many), or "" when there are none.
std::string ExtrasText(const CLI::App& verb);

// The word of `words` that `typed` is most likely a mistyping of, or "" when
// none is close enough.
std::string Suggestion(const std::string& typed, const std::vector<std::string>& words);

#endif
