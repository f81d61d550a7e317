/* zedizazi: plays music with a visualization add-on in its window, or
   renders what the add-on draws to pictures and videos.

	   zedizazi [play] [FILE|FOLDER ...] [options]
	   zedizazi render [FILE] -o OUT [options]
	   zedizazi listen [-o OUT --duration S] [options]
	   zedizazi validate ADDON... [options] */

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <Failure.h>

#include <KitHost.h>

#include <SinkFactory.h>

#include "CommandLine.h"
#include "ListenCommand.h"
#include "PlayCommand.h"
#include "RenderCommand.h"
#include "Report.h"
#include "ValidateCommand.h"

namespace {

const char* const kVersionText = "zedizazi " ZEDIZAZI_VERSION;

// The installed add-on: beside an installed player that was moved with its
// prefix, or where it was installed.
std::string InstalledAddonPath()
{
	char self[4096];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (length > 0) {
		std::string folder(self, (size_t)length);
		folder.erase(folder.rfind('/'));
		std::string beside = folder + "/../" ZEDIZAZI_ADDON_DIR "/zev_Avededer";
		char resolved[4096];
		if (realpath(beside.c_str(), resolved) != NULL)
			return resolved;
	}
	return ZEDIZAZI_INSTALLED_ADDON;
}

// The add-on built with this player while it exists, else the installed one.
std::string DefaultAddonPath()
{
	if (access(ZEDIZAZI_BUILT_ADDON, F_OK) == 0)
		return ZEDIZAZI_BUILT_ADDON;
	return InstalledAddonPath();
}

/* Starts the display play shows its window on: the one asked for, else x11 where DISPLAY is
   set. Without one (no DISPLAY, or no server answering), it says why and nothing plays:
   a window was asked for, and playing without one would look like a window that never
   came. Playing headless is asked for by name. */
bool StartPlayDisplay(std::string name, int32 scale)
{
	if (name.empty()) {
		const char* display = getenv("DISPLAY");
		if (display == NULL || display[0] == '\0') {
			ReportError("no X display to show the window on (DISPLAY is not set); "
						"--display headless plays without a window");
			return false;
		}
		name = "x11";
	}
	if (kit::SetDisplayScale(scale) != B_OK || kit::StartDisplay(name.c_str()) != B_OK) {
		const char* why = kit::DisplayError();
		ReportError(why[0] != '\0' ? why : "cannot use the display " + name);
		return false;
	}
	return true;
}

std::vector<std::string> VerbNames(const CLI::App& app)
{
	std::vector<std::string> names;
	for (const CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; }))
		names.push_back(verb->get_name());
	return names;
}

// What to say of a word in a verb's place that is no verb.
std::string NoVerbText(const std::string& typed, const std::vector<std::string>& verbs)
{
	std::string message = "no verb '" + typed + "'";
	std::string close = Suggestion(typed, verbs);
	if (!close.empty())
		message += "; did you mean '" + close + "'?";
	return message;
}

// Without a verb, the arguments are play's. A first word that is no file
// and close to a verb is taken for a mistyped verb: false, with *error set.
bool WithVerb(int argc, char** argv, const CLI::App& app, std::vector<std::string>* arguments,
	std::string* error)
{
	arguments->assign(argv + 1, argv + argc);
	std::vector<std::string> verbs = VerbNames(app);
	if (!arguments->empty()) {
		const std::string& first = (*arguments)[0];
		if (std::find(verbs.begin(), verbs.end(), first) != verbs.end() || first == "--help"
			|| first == "-h" || first == "--version")
			return true;
		if (first[0] != '-' && access(first.c_str(), F_OK) != 0
			&& !Suggestion(first, verbs).empty()) {
			*error = NoVerbText(first, verbs);
			return false;
		}
	}
	arguments->insert(arguments->begin(), "play");
	return true;
}

// The moment of an option that was given, which its check has read
// already; else *usecs stays as it is.
void TakeMoment(const CLI::Option* option, const std::string& text, bigtime_t* usecs)
{
	if (option->count() > 0)
		ParseMoment(text, usecs);
}

int Run(int argc, char** argv)
{
	CLI::App app("Plays music with a visualization add-on, or renders it to pictures and video.",
		"zedizazi");
	app.set_version_flag("--version", kVersionText, "Print the version and exit");
	app.require_subcommand(1, 1);
	app.footer(
		"Reads MP3, AAC and ALAC (.m4a), FLAC, Ogg Vorbis, Opus, WavPack, Monkey's Audio, WAV,\n"
		"AIFF, a video's sound, .m3u/.m3u8/.pls playlists, and - for standard input.\n"
		"Keys in the add-on's window: space pauses, Left and Right seek 5 seconds,\n"
		"n and p go to the next and previous file, q or Escape quits.\n"
		"zedizazi help VERB shows what a verb takes.");

	// Shown as the default of --addon: what an installed player loads.
	const std::string installedAddon = InstalledAddonPath();

	PlayOptions play;
	std::string playDisplay;
	int32 playScale = 0;
	play.addonPath = DefaultAddonPath();
	CLI::App* playVerb = app.add_subcommand("play", "Play files and folders (the default verb)");
	playVerb->add_option("files", play.paths, "Audio files and folders; none plays the demo tune");
	playVerb->add_option("--addon", play.addonPath, "The add-on to load")
		->default_str(installedAddon);
	playVerb->add_option("--fps", play.framesPerSecond, "Frames per second")
		->check(WholeNumber(1, kMostFramesPerSecond))
		->default_str("60");
	playVerb
		->add_option("--display", playDisplay,
			"Where the window goes: x11 (the X server that DISPLAY names), or headless for no "
			"window")
		->check(OneOf({"x11", "headless"}))
		->default_str("x11");
	playVerb
		->add_option("--scale", playScale,
			"Show the window N times as large (default: 2 where the X server's Xft.dpi is 144 "
			"or more, else 1)")
		->check(WholeNumber(1, kit::kMaxDisplayScale));
	playVerb->add_flag("--no-audio", play.noAudio, "Play silently, in real time");
	playVerb->add_flag("--quiet", play.quiet, "No status line on the terminal");

	RenderOptions render;
	render.addonPath = DefaultAddonPath();
	CLI::App* renderVerb =
		app.add_subcommand("render", "Render frames headless to pictures or a video");
	renderVerb->add_option("file", render.input, "An audio file; none renders the demo tune");
	renderVerb
		->add_option("-o,--output", render.output,
			"A folder (ending in /; made when missing, one level), NAME.png, .apng, .gif, .mp4, "
			".mkv, .webm, or null; - is standard output (with --format), and a FIFO or device is "
			"streamed into (all but .apng; .mp4 as fragmented MP4)")
		->required();
	renderVerb->add_flag("-y,--overwrite", render.overwrite,
		"Replace an existing output file, or a folder's frames of an earlier render");
	renderVerb
		->add_option("--format", render.format,
			"What to write whatever the output's name says: png, apng, gif, mp4, mkv or webm")
		->check(OneOf({"png", "apng", "gif", "mp4", "mkv", "webm"}));
	renderVerb->add_option("--addon", render.addonPath, "The add-on to load")
		->default_str(installedAddon);
	renderVerb->add_option("--fps", render.framesPerSecond, "Frames per second")
		->check(WholeNumber(1, kMostFramesPerSecond))
		->default_str("60");
	renderVerb
		->add_option("--scale", render.scale,
			"Scale every picture up N times (default: 2 for videos, 1 for the rest); a video is "
			"at most 8192 pixels a side and 7680 x 4320 in all")
		->check(WholeNumber(1, RenderCommand::kMostScale));
	std::string atText;
	CLI::Option* at = renderVerb
						  ->add_option("--at", atText,
							  "For a .png: the moment of the frame to keep, in seconds, m:ss or "
							  "h:mm:ss (default: the most lit frame)")
						  ->type_name("TIME")
						  ->check(Moment());
	std::string startText;
	CLI::Option* start =
		renderVerb->add_option("--start", startText, "Render from this moment on (default: 0)")
			->type_name("TIME")
			->check(Moment());
	std::string durationText;
	CLI::Option* duration =
		renderVerb->add_option("--duration", durationText, "Render this long (default: to the end)")
			->type_name("TIME")
			->check(Length());
	renderVerb->add_flag("--quiet", render.quiet, "Show no progress");
	CLI::Option* spectrum = renderVerb->add_option("--spectrum", render.spectrumPath,
		"Raw spectrum rows instead of audio: 76 bytes a row, --rows rows a frame (- for stdin)");
	CLI::Option* rows =
		renderVerb->add_option("--rows", render.rowCount, "Rows in each frame of --spectrum")
			->check(WholeNumber(1, 256));
	CLI::Option* songName =
		renderVerb->add_option("--song-name", render.songName, "The song's name to show");
	renderVerb->add_flag("--no-audio", render.noAudio, "No sound track in a video");
	renderVerb
		->add_option("--jobs", render.jobs,
			"Threads to analyse and render with (default: one fewer than the cores, at most 4)")
		->check(WholeNumber(1, 1024));
	spectrum->needs(rows);
	rows->needs(spectrum);

	ValidateOptions validate;
	CLI::App* validateVerb = AddValidateVerb(&app, &validate);

	ListenOptions listen;
	listen.addonPath = DefaultAddonPath();
	std::string listenDisplay;
	CLI::App* listenVerb = AddListenVerb(&app, &listen);
	listenVerb
		->add_option("--display", listenDisplay,
			"Where the window goes: x11 (the X server that DISPLAY names), or headless for no "
			"window")
		->check(OneOf({"x11", "headless"}))
		->default_str("x11");

	std::string helpTopic;
	CLI::App* helpVerb = app.add_subcommand("help", "Show what the program or a verb takes");
	helpVerb->add_option("verb", helpTopic, "The verb");

	// Every verb tells the version, and leaves the arguments it does not
	// know for a message of the program's own.
	for (CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; })) {
		verb->set_version_flag("--version", kVersionText, "Print the version and exit");
		verb->allow_extras();
	}

	std::vector<std::string> arguments;
	std::string verbError;
	if (!WithVerb(argc, argv, app, &arguments, &verbError)) {
		ReportError(verbError);
		return kExitUsage;
	}
	std::reverse(arguments.begin(), arguments.end());
	try {
		app.parse(arguments);
	} catch (const CLI::CallForHelp&) {
		std::vector<CLI::App*> verbs = app.get_subcommands();
		fputs((verbs.empty() ? app.help() : verbs[0]->help("zedizazi")).c_str(), stdout);
		return kExitSuccess;
	} catch (const CLI::CallForAllHelp&) {
		fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
		return kExitSuccess;
	} catch (const CLI::CallForVersion&) {
		printf("%s\n", kVersionText);
		return kExitSuccess;
	} catch (const CLI::ParseError& e) {
		std::vector<CLI::App*> verbs = app.get_subcommands();
		ReportError(ParseErrorText(e, verbs.empty() ? "" : verbs[0]->get_name()));
		return kExitUsage;
	}
	for (CLI::App* verb : app.get_subcommands()) {
		std::string extras = ExtrasText(*verb);
		if (!extras.empty()) {
			ReportError(extras);
			return kExitUsage;
		}
	}

	if (helpVerb->parsed()) {
		if (helpTopic.empty()) {
			// The program's own help, not that of the verb "help".
			fputs(app.get_formatter()
					  ->make_help(&app, "zedizazi", CLI::AppFormatMode::Normal)
					  .c_str(),
				stdout);
			return kExitSuccess;
		}
		for (CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; })) {
			if (verb->get_name() == helpTopic) {
				fputs(verb->help("zedizazi").c_str(), stdout);
				return kExitSuccess;
			}
		}
		ReportError(NoVerbText(helpTopic, VerbNames(app)));
		return kExitUsage;
	}

	if (renderVerb->parsed()) {
		if (at->count() > 0 && KindOfOutput(render.output, render.format) != kStillOutput) {
			ReportError(
				"--at picks the moment of a single .png picture; " + render.output + " is not one");
			return kExitUsage;
		}
		if (at->count() > 0 && (start->count() > 0 || duration->count() > 0)) {
			ReportError("give --at, or a clip with --start and --duration, not both");
			return kExitUsage;
		}
		if (!render.spectrumPath.empty() && !render.input.empty()) {
			ReportError("give an audio file or --spectrum, not both");
			return kExitUsage;
		}
		// The checks have read every moment already.
		TakeMoment(at, atText, &render.stillTime);
		TakeMoment(start, startText, &render.start);
		TakeMoment(duration, durationText, &render.duration);
		render.hasSongName = songName->count() > 0;
		return RenderCommand(render).Run();
	}

	if (validateVerb->parsed())
		return ValidateCommand(validate).Run();

	// The window must not exist before the display is chosen.
	if (listenVerb->parsed()) {
		bool live = listen.output.empty() && !listen.listSources;
		if (live && !StartPlayDisplay(listenDisplay, listen.scale))
			return kExitFailure;
		return ListenCommand(listen).Run();
	}
	if (!StartPlayDisplay(playDisplay, playScale))
		return kExitFailure;
	return PlayCommand(play).Run();
}

}

int main(int argc, char** argv)
{
	// Whatever goes wrong ends in one line and a failure, never in an
	// exception that escapes (and aborts with a core).
	try {
		return Run(argc, argv);
	} catch (const std::exception& e) {
		std::string message;
		DescribeFailure(e, &message);
		ReportError(message);
	}
	return kExitFailure;
}
