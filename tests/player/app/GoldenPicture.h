#ifndef TESTS_PLAYER_APP_GOLDEN_PICTURE_H
#define TESTS_PLAYER_APP_GOLDEN_PICTURE_H

#include <string>

#include "Png.h"

/* Compares `actual` pixel for pixel with the stored golden/`name`, and marks
   the pixels that differ in diff-`name` of the build folder; with
   ZEDIZAZI_UPDATE_GOLDEN set (tools/regenerate-golden) writes it there
   instead. */
void ExpectGoldenPicture(const Picture& actual, const std::string& name);

#endif
