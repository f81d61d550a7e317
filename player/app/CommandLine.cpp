#include "CommandLine.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace {

// The text between quotes in a message, shortened when it is long, so that
// a line stays one readable line whatever was typed.
std::string Quoted(const std::string& text)
{
	const size_t kMost = 40;
	std::string shown = text.size() > kMost ? text.substr(0, kMost) + "..." : text;
	for (char& c : shown) {
		if ((unsigned char)c < 0x20)
			c = ' ';
	}
	return "'" + shown + "'";
}

// A whole number in decimal; *tooLarge when it does not fit 64 bits.
bool ReadWholeNumber(const std::string& text, long long* value, bool* tooLarge)
{
	if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos)
		return false;
	errno = 0;
	char* end = NULL;
	*value = strtoll(text.c_str(), &end, 10);
	*tooLarge = errno == ERANGE;
	return end != NULL && *end == '\0' && end != text.c_str();
}

// A number in decimal; *tooLarge, when given, says whether one that does
// not fit a double was written.
bool ReadNumber(const std::string& text, double* value, bool* tooLarge = NULL)
{
	if (tooLarge != NULL)
		*tooLarge = false;
	if (text.empty() || text.find_first_not_of("+-.0123456789eE") != std::string::npos)
		return false;
	char* end = NULL;
	*value = strtod(text.c_str(), &end);
	if (end == NULL || *end != '\0' || end == text.c_str())
		return false;
	if (tooLarge != NULL)
		*tooLarge = !isfinite(*value);
	return isfinite(*value);
}

// A bound as people write it: "10000", "-0.5".
std::string FormatBound(double bound)
{
	char text[32];
	snprintf(text, sizeof(text), "%g", bound);
	return text;
}

// Seconds as "12", "12.5", without a sign.
bool ReadSeconds(const std::string& text, double* value)
{
	if (text.empty() || text.find_first_not_of(".0123456789") != std::string::npos
		|| std::count(text.begin(), text.end(), '.') > 1 || text == ".")
		return false;
	return ReadNumber(text, value);
}

// The optimal string alignment distance: insertions, deletions,
// substitutions and transpositions of neighbours each cost 1.
size_t EditDistance(const std::string& a, const std::string& b)
{
	std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
	for (size_t i = 0; i <= a.size(); i++)
		d[i][0] = i;
	for (size_t j = 0; j <= b.size(); j++)
		d[0][j] = j;
	for (size_t i = 1; i <= a.size(); i++) {
		for (size_t j = 1; j <= b.size(); j++) {
			size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
			d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
			if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
				d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
		}
	}
	return d[a.size()][b.size()];
}

// The option's name as CLI11 puts it in front of its messages: the text
// before the first ": ".
std::string NameBefore(const std::string& message)
{
	size_t colon = message.find(": ");
	return colon == std::string::npos ? std::string() : message.substr(0, colon);
}

bool Contains(const std::string& text, const char* part)
{
	return text.find(part) != std::string::npos;
}

}

CLI::Validator WholeNumber(int64 low, int64 high)
{
	return CLI::Validator(
		[=](std::string& text) -> std::string {
			long long value = 0;
			bool tooLarge = false;
			double number = 0;
			if (!ReadWholeNumber(text, &value, &tooLarge)) {
				if (ReadNumber(text, &number))
					return Quoted(text) + " is not a whole number";
				return Quoted(text) + " is not a number";
			}
			if (tooLarge || value < low || value > high) {
				return (tooLarge ? Quoted(text) : std::to_string(value)) + " is out of range ("
					+ std::to_string(low) + " to " + std::to_string(high) + ")";
			}
			return std::string();
		},
		"");
}

CLI::Validator PositiveNumber()
{
	return CLI::Validator(
		[](std::string& text) -> std::string {
			double value = 0;
			if (!ReadNumber(text, &value))
				return Quoted(text) + " is not a number";
			if (!(value > 0))
				return text + " is not above 0";
			return std::string();
		},
		"");
}

CLI::Validator NumberFrom(double low, double high)
{
	return CLI::Validator(
		[=](std::string& text) -> std::string {
			double value = 0;
			bool tooLarge = false;
			if (!ReadNumber(text, &value, &tooLarge) && !tooLarge)
				return Quoted(text) + " is not a number";
			if (tooLarge || value < low || value > high) {
				return (tooLarge ? Quoted(text) : text) + " is out of range (" + FormatBound(low)
					+ " to " + FormatBound(high) + ")";
			}
			return std::string();
		},
		"");
}

CLI::Validator OneOf(const std::vector<std::string>& words)
{
	return CLI::Validator(
		[=](std::string& text) -> std::string {
			if (std::find(words.begin(), words.end(), text) != words.end())
				return std::string();
			std::string list;
			for (size_t i = 0; i < words.size(); i++)
				list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
			std::string message = Quoted(text) + " is not " + list;
			std::string close = Suggestion(text, words);
			if (!close.empty())
				message += "; did you mean '" + close + "'?";
			return message;
		},
		"");
}

CLI::Validator Moment()
{
	return CLI::Validator(
		[](std::string& text) -> std::string {
			bigtime_t usecs = 0;
			if (!ParseMoment(text, &usecs))
				return Quoted(text) + " is not a time (seconds, m:ss or h:mm:ss)";
			return std::string();
		},
		"");
}

CLI::Validator Length()
{
	return CLI::Validator(
		[](std::string& text) -> std::string {
			bigtime_t usecs = 0;
			if (!ParseMoment(text, &usecs))
				return Quoted(text) + " is not a time (seconds, m:ss or h:mm:ss)";
			if (usecs <= 0)
				return text + " is not above 0";
			return std::string();
		},
		"");
}

bool ParseMoment(const std::string& text, bigtime_t* usecs)
{
	// At most h:mm:ss; every field but the last whole, every field but the
	// first below 60.
	std::vector<std::string> fields;
	size_t start = 0;
	while (true) {
		size_t colon = text.find(':', start);
		fields.push_back(text.substr(start, colon - start));
		if (colon == std::string::npos)
			break;
		start = colon + 1;
	}
	if (fields.size() > 3)
		return false;
	double total = 0;
	for (size_t i = 0; i < fields.size(); i++) {
		double value = 0;
		bool last = i + 1 == fields.size();
		if (!ReadSeconds(fields[i], &value))
			return false;
		if (!last && fields[i].find('.') != std::string::npos)
			return false;
		if (i > 0) {
			// After a colon: two digits before any decimal point, below 60.
			size_t point = fields[i].find('.');
			size_t digits = point == std::string::npos ? fields[i].size() : point;
			if (digits != 2 || value >= 60)
				return false;
		}
		total = total * 60 + value;
	}
	// A hundred years is more than any song.
	if (!(total < 100.0 * 365 * 24 * 3600))
		return false;
	*usecs = (bigtime_t)llround(total * 1e6);
	return true;
}

std::string FormatMoment(bigtime_t usecs)
{
	if (usecs < 0)
		usecs = 0;
	// Milliseconds, rounded down so that a length is never shown longer
	// than it is.
	int64 millis = usecs / 1000;
	int64 seconds = millis / 1000;
	char text[64];
	if (seconds >= 3600) {
		snprintf(text, sizeof(text), "%lld:%02lld:%02lld", (long long)(seconds / 3600),
			(long long)(seconds / 60 % 60), (long long)(seconds % 60));
	} else {
		snprintf(text, sizeof(text), "%lld:%02lld", (long long)(seconds / 60),
			(long long)(seconds % 60));
	}
	std::string shown = text;
	if (millis % 1000 != 0) {
		snprintf(text, sizeof(text), ".%03lld", (long long)(millis % 1000));
		std::string fraction = text;
		while (fraction.back() == '0')
			fraction.pop_back();
		shown += fraction;
	}
	return shown;
}

std::string ParseErrorText(const CLI::ParseError& error, const std::string& verb)
{
	const std::string message = error.what();
	const std::string name = NameBefore(message);
	const std::string where = verb.empty() ? std::string() : verb + ": ";

	// The checks above already speak for themselves.
	if (dynamic_cast<const CLI::ValidationError*>(&error) != NULL)
		return message;
	if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != NULL) {
		if (Contains(message, "At Most"))
			return name + " is given more than once";
		if (Contains(message, "flag override"))
			return name + " takes no value";
		if (!name.empty())
			return name + " needs a value";
		// "Expected exactly N arguments to NAME, got M".
		size_t to = message.find(" to ");
		size_t comma = message.find(',', to);
		if (to != std::string::npos && comma != std::string::npos)
			return message.substr(to + 4, comma - to - 4) + " needs a value";
	}
	if (dynamic_cast<const CLI::ConversionError*>(&error) != NULL) {
		// "Could not convert: NAME = VALUE", or "NAME: ..." of a flag.
		std::string option = name;
		if (Contains(message, "Could not convert: ")) {
			option = message.substr(19);
			option = option.substr(0, option.find(" = "));
		}
		if (!option.empty())
			return option + " takes no value";
	}
	if (dynamic_cast<const CLI::RequiredError*>(&error) != NULL
		&& Contains(message, " is required")) {
		std::string missing = message.substr(0, message.find(" is required"));
		if (missing[0] != '-' && !verb.empty())
			return verb + " needs " + missing;
		return where + missing + " is missing";
	}
	if (dynamic_cast<const CLI::RequiresError*>(&error) != NULL) {
		size_t requires = message.find(" requires ");
		if (requires != std::string::npos)
			return message.substr(0, requires) + " needs " + message.substr(requires + 10);
	}
	if (dynamic_cast<const CLI::ExcludesError*>(&error) != NULL) {
		size_t excludes = message.find(" excludes ");
		if (excludes != std::string::npos) {
			return "give " + message.substr(0, excludes) + " or " + message.substr(excludes + 10)
				+ ", not both";
		}
	}
	// Anything else, in CLI11's words but as one of the program's lines.
	std::string text = message;
	if (!text.empty())
		text[0] = (char)tolower((unsigned char)text[0]);
	return where + text;
}

std::string ExtrasText(const CLI::App& verb)
{
	std::vector<std::string> extras = verb.remaining();
	if (extras.empty())
		return std::string();
	const std::string& first = extras[0];
	const std::string where = verb.get_name() + ": ";
	if (first.size() > 1 && first[0] == '-') {
		std::string typed = first.substr(0, first.find('='));
		std::vector<std::string> names;
		for (const CLI::Option* option : verb.get_options()) {
			for (const std::string& name : option->get_lnames())
				names.push_back(name);
		}
		std::string message = where + "no option " + Quoted(typed);
		// The names are compared without their dashes, which every one has.
		size_t letters = typed.find_first_not_of('-');
		std::string close =
			letters == std::string::npos ? "" : Suggestion(typed.substr(letters), names);
		if (!close.empty())
			message += "; did you mean '--" + close + "'?";
		return message;
	}
	return where + Quoted(first) + " is one argument too many";
}

std::string Suggestion(const std::string& typed, const std::vector<std::string>& words)
{
	// Two slips at most, and fewer than half the word's letters.
	std::string best;
	size_t bestDistance = 3;
	for (const std::string& word : words) {
		size_t distance = EditDistance(typed, word);
		if (distance < bestDistance && distance * 2 < std::max(word.size(), typed.size())) {
			best = word;
			bestDistance = distance;
		}
	}
	return best;
}
