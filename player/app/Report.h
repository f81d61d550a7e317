#ifndef ZEDIZAZI_REPORT_H
#define ZEDIZAZI_REPORT_H

#include <string>

/* How the program ends and how it says why. */

// Exit statuses: a usage error or an add-on that cannot be loaded gives
// kExitUsage, any other failure (a file that could not be played, a render
// that failed) kExitFailure.
const int kExitSuccess = 0;
const int kExitFailure = 1;
const int kExitUsage = 2;

// Writes "zedizazi: <message>" as one line on standard error. Line breaks
// inside the message become spaces, so that every report stays one line.
void ReportError(const std::string& message);

#endif
