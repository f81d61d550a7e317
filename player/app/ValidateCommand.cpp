/*
 * Builds the validate verb's command line and carries it out in one of two roles. As the parent,
 * Run picks the checks, has CheckRunner put each add-on through them and gathers the results in a
 * ValidationReport, which gives the summary or JSON and the exit status. With --run-check it is
 * the child: it runs that one check in this process and returns its status.
 */
#include "ValidateCommand.h"

#include <stdio.h>

#include <CLI/CLI.hpp>

#include <CheckRunner.h>
#include <Checks.h>
#include <ValidationReport.h>

#include "CommandLine.h"
#include "Report.h"

namespace {

// The checks by strictness and the speed bound, for the verb's help.
std::string ValidateHelpFooter()
{
	std::string text = "Checks (the strictness they start at):\n";
	for (const CheckInfo& check : AllChecks()) {
		// snprintf cuts a line at 159 characters, its line break included, so names and summaries
		// must stay short.
		char line[160];
		snprintf(line, sizeof(line), "  %-28s %2d  %s\n", check.name, (int)check.strictness,
			check.summary);
		text += line;
	}
	char bounds[200];
	// The bounds are shares of a frame, so 0.25 would read as 25%.
	snprintf(bounds, sizeof(bounds),
		"speed.render passes when the median Render costs at most %.0f%% and the 99th\n"
		"percentile at most %.0f%% of a frame at 60 frames a second.",
		kMedianFrameShare * 100, kP99FrameShare * 100);
	return text + bounds;
}

}

// The options are bound by address: `options` must live until the command line has been parsed.
CLI::App* AddValidateVerb(CLI::App* app, ValidateOptions* options)
{
	CLI::App* verb =
		app->add_subcommand("validate", "Check add-ons against the plug-in API's host contract");
	verb->add_option("addons", options->addons, "Add-on files")->required();
	// default_str only sets the text shown in the help; the value used without the option is
	// ValidateOptions' initializer, so the two must change together.
	verb->add_option("--strictness", options->strictness,
			"1 runs the basic checks; each level up to 5 adds slower, stricter ones")
		->check(WholeNumber(1, 10))
		->default_str("5");
	verb->add_option("--rounds", options->rounds, "Rounds of the repeated checks")
		->check(WholeNumber(1, 1000000))
		->default_str("100");
	verb->add_option("--timeout", options->timeout, "Seconds each check may take")
		->check(PositiveNumber())
		->default_str("60");
	verb->add_option("--check", options->checks, "Run only this check (repeatable)");
	verb->add_flag("--json", options->json, "Write the results as one JSON document");
	// The child process's entry, not for people.
	verb->add_option("--run-check", options->runCheck)->group("");
	verb->footer(ValidateHelpFooter());
	return verb;
}

ValidateCommand::ValidateCommand(const ValidateOptions& options) : fOptions(options)
{
}

int ValidateCommand::Run()
{
	CheckOptions checkOptions;
	checkOptions.rounds = fOptions.rounds;
	// The child's path comes before the rest: of the other options only the add-on and the rounds
	// count here.
	if (!fOptions.runCheck.empty()) {
		if (fOptions.addons.size() != 1) {
			ReportError("--run-check takes one add-on");
			return kExitUsage;
		}
		return RunCheckInChild(fOptions.runCheck, fOptions.addons[0], checkOptions);
	}
	if (fOptions.addons.empty()) {
		ReportError("name at least one add-on to validate");
		return kExitUsage;
	}
	// Every name is looked up before the first check runs, so a misspelt one ends the run with no
	// results printed.
	for (const std::string& name : fOptions.checks) {
		if (FindCheck(name) == NULL) {
			ReportError("no check named " + name + " (see zedizazi validate --help)");
			return kExitUsage;
		}
	}

	CheckRunner runner(SelfExecutable(), fOptions.timeout);
	ValidationReport report;
	report.strictness = fOptions.strictness;
	report.rounds = fOptions.rounds;
	for (const std::string& addon : fOptions.addons) {
		AddonResults results;
		results.path = addon;
		if (!fOptions.json)
			printf("add-on %s\n", addon.c_str());
		bool loads = true;
		for (const CheckInfo& check : AllChecks()) {
			bool named = false;
			for (const std::string& name : fOptions.checks)
				named = named || name == check.name;
			// Named checks replace the strictness rule: at strictness 5 a check of level 6 is
			// skipped, but runs when --check names it.
			if (fOptions.checks.empty() ? check.strictness > fOptions.strictness : !named)
				continue;
			CheckResult result;
			if (loads) {
				result = runner.Run(check.name, addon, checkOptions);
			} else {
				result.name = check.name;
				result.detail = "not run: the add-on does not load";
			}
			// A failed load spares this add-on the checks listed after it; the next add-on starts
			// afresh. When --check leaves load out, nothing is skipped this way.
			if (std::string(check.name) == "load" && !result.passed)
				loads = false;
			if (!fOptions.json) {
				printf("%s\n", ResultLine(result).c_str());
				// Shows each line as its check ends, even when the output is a pipe.
				fflush(stdout);
			}
			results.checks.push_back(result);
		}
		report.addons.push_back(results);
	}
	if (fOptions.json)
		fputs(ReportJson(report).c_str(), stdout);
	else
		printf("%s\n", SummaryLine(report).c_str());
	fflush(stdout);
	return report.Failed() == 0 ? kExitSuccess : kExitFailure;
}
