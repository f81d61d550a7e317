#ifndef ZEDIZAZI_VALIDATION_REPORT_H
#define ZEDIZAZI_VALIDATION_REPORT_H

#include <SupportDefs.h>

#include <string>
#include <vector>

#include "CheckRunner.h"

/* The results of one run of the validator, for several add-ons. */
struct AddonResults {
	std::string path;
	std::vector<CheckResult> checks;
};

struct ValidationReport {
	int32 strictness = 0;
	int32 rounds = 0;
	std::vector<AddonResults> addons;

	int32 Passed() const;
	int32 Failed() const;
};

// "PASS name[: detail]" or "FAIL name: reason".
std::string ResultLine(const CheckResult& result);
// "N passed, M failed".
std::string SummaryLine(const ValidationReport& report);
// The whole report as one JSON document.
std::string ReportJson(const ValidationReport& report);
// `text` as a JSON string, quotes included.
std::string JsonString(const std::string& text);

#endif
