/*
 * Gives the app tests one include for their file, picture and process helpers, and RunPlayer to
 * start the player.
 */
#ifndef ZEDIZAZI_APP_TEST_SUPPORT_H
#define ZEDIZAZI_APP_TEST_SUPPORT_H

#include "Files.h"
#include "Png.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "Wav.h"

RunResult RunPlayer(const std::vector<std::string>& arguments,
	const std::map<std::string, std::string>& environment = {},
	const std::string& input = std::string());

#endif
