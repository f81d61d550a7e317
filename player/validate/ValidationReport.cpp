/*
 * Turns check results into text: a line per check, a line of totals and a JSON document.
 * ReportJson builds the document by hand and sends paths, names and details through JsonString,
 * which asks SequenceLength at each position whether to copy, escape or replace. The report's
 * totals are counted anew from the results at each call, so there is no stored count to keep in
 * step.
 */
#include "ValidationReport.h"

#include <stdio.h>

namespace {

// The length of the well-formed UTF-8 sequence at `text[i]`, or 0.
size_t SequenceLength(const std::string& text, size_t i)
{
	unsigned char lead = (unsigned char)text[i];
	// Bytes 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 could only start overlong forms,
	// and leads from 0xf5 up lie beyond U+10FFFF.
	size_t length = lead < 0x80       ? 1
		: lead >= 0xc2 && lead < 0xe0 ? 2
		: lead >= 0xe0 && lead < 0xf0 ? 3
		: lead >= 0xf0 && lead < 0xf5 ? 4
									  : 0;
	if (length == 0 || i + length > text.size())
		return 0;
	for (size_t k = 1; k < length; k++) {
		if (((unsigned char)text[i + k] & 0xc0) != 0x80)
			return 0;
	}
	return length;
}

int32 Count(const ValidationReport& report, bool passed)
{
	int32 count = 0;
	for (const AddonResults& addon : report.addons) {
		for (const CheckResult& check : addon.checks)
			count += check.passed == passed;
	}
	return count;
}

} // namespace

int32 ValidationReport::Passed() const
{
	return Count(*this, true);
}

int32 ValidationReport::Failed() const
{
	return Count(*this, false);
}

std::string ResultLine(const CheckResult& result)
{
	std::string line = (result.passed ? "PASS " : "FAIL ") + result.name;
	// A failure keeps its colon even when the detail is empty; a pass without detail is the name
	// alone.
	if (!result.detail.empty() || !result.passed)
		line += ": " + result.detail;
	return line;
}

std::string SummaryLine(const ValidationReport& report)
{
	return std::to_string(report.Passed()) + " passed, " + std::to_string(report.Failed())
		+ " failed";
}

std::string JsonString(const std::string& text)
{
	std::string json = "\"";
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = (unsigned char)text[i];
		size_t length = SequenceLength(text, i);
		// Only one byte is used up, so the scan resumes at the next: e2 82 41 gives two
		// replacements and then "A".
		if (length == 0) {
			// A byte that is no UTF-8 (an add-on's name may hold any).
			json += "\\ufffd";
			continue;
		}
		if (length > 1) {
			json.append(text, i, length);
			// The loop's own step adds the last one: a three-byte sequence moves i by 2 here and
			// by 1 there.
			i += length - 1;
			continue;
		}
		switch (c) {
			case '"':
				json += "\\\"";
				break;
			case '\\':
				json += "\\\\";
				break;
			case '\n':
				json += "\\n";
				break;
			case '\r':
				json += "\\r";
				break;
			case '\t':
				json += "\\t";
				break;
			default:
				if (c < 0x20 || c == 0x7f) {
					char escape[8];
					snprintf(escape, sizeof(escape), "\\u%04x", c);
					json += escape;
				} else {
					json += (char)c;
				}
				break;
		}
	}
	return json + "\"";
}

std::string ReportJson(const ValidationReport& report)
{
	std::string json = "{\n  \"strictness\": " + std::to_string(report.strictness)
		+ ",\n  \"rounds\": " + std::to_string(report.rounds) + ",\n  \"addons\": [";
	for (size_t a = 0; a < report.addons.size(); a++) {
		const AddonResults& addon = report.addons[a];
		int32 passed = 0;
		// The comma goes before each element but the first, so none trails the last.
		json += std::string(a == 0 ? "" : ",")
			+ "\n    {\n      \"path\": " + JsonString(addon.path) + ",\n      \"checks\": [";
		for (size_t c = 0; c < addon.checks.size(); c++) {
			const CheckResult& check = addon.checks[c];
			passed += check.passed;
			char seconds[32];
			snprintf(seconds, sizeof(seconds), "%.3f", check.seconds);
			json += std::string(c == 0 ? "" : ",") + "\n        {\"name\": "
				+ JsonString(check.name) + ", \"passed\": " + (check.passed ? "true" : "false")
				+ ", \"detail\": " + JsonString(check.detail) + ", \"seconds\": " + seconds + "}";
		}
		json += "\n      ],\n      \"passed\": " + std::to_string(passed) + ",\n      \"failed\": "
			+ std::to_string((int32)addon.checks.size() - passed) + "\n    }";
	}
	json += "\n  ],\n  \"passed\": " + std::to_string(report.Passed())
		+ ",\n  \"failed\": " + std::to_string(report.Failed()) + "\n}\n";
	return json;
}
