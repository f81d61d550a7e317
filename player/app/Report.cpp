/*
 * Flattens a message into one prefixed line and writes it to stderr.
 */
#include "Report.h"

#include <stdio.h>

void ReportError(const std::string& message)
{
	std::string line = "zedizazi: ";
	for (char c : message)
		line += c == '\n' || c == '\r' ? ' ' : c;
	// A closing line break is a space by now and goes here.
	while (!line.empty() && line.back() == ' ')
		line.pop_back();
	line += '\n';
	fputs(line.c_str(), stderr);
	fflush(stderr);
}
