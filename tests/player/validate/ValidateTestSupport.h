#ifndef TESTS_PLAYER_VALIDATE_TEST_SUPPORT_H
#define TESTS_PLAYER_VALIDATE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "JsonReader.h"

// Runs `zedizazi validate` with `arguments` and --json; the document it
// wrote, parsed (a test failure when it is not one).
inline JsonValue RunValidateJson(const std::vector<std::string>& arguments, RunResult* run = NULL)
{
	std::vector<std::string> all = {"validate", "--json"};
	all.insert(all.end(), arguments.begin(), arguments.end());
	RunResult result = RunPlayer(all);
	JsonValue document;
	JsonReader reader;
	EXPECT_TRUE(reader.Read(result.out, &document)) << reader.Error() << "\n"
													<< result.out << result.err;
	if (run != NULL)
		*run = result;
	return document;
}

// The checks of the first add-on in a document.
inline const std::vector<JsonValue>& ChecksOf(const JsonValue& document, size_t addon = 0)
{
	static const std::vector<JsonValue> kNone;
	const JsonValue& addons = document["addons"];
	return addon < addons.items.size() ? addons.items[addon]["checks"].items : kNone;
}

#endif
