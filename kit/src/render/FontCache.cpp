/*
 * Keeps fontconfig's choice of faces in a text file, one record per line, so that a later start
 * can take it from there. Storing writes the environment and program as a prefix, then the default
 * face, a status line for each path the choice depended on, a mark, and the fallback faces.
 * Loading rebuilds the prefix and each status line and compares them as text, so a difference in
 * any of them turns the file down. Text after the mark is handed back undecoded, for a separate
 * decoding step that fills the page bitmaps searched per character.
 */
#include "FontCache.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace kit {

namespace {

// The file must begin with this text, so changing it makes files written with the old one fail the
// prefix comparison and be replaced at the next store.
const char kHeader[] = "zedizazi default face 2\n";
/* The line after which the fallback faces follow. */
const char kFallbacksMark[] = "fallbacks";

/* What fontconfig reads from the environment that can change its choice. */
const char* const kVariables[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT",
	"FC_LANG", "LC_ALL", "LC_CTYPE", "LANG", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
	"XDG_DATA_DIRS", "XDG_CACHE_HOME"};

// Unset and empty look alike here. Context calls getenv itself because it has to tell them apart.
std::string Variable(const char* name)
{
	const char* value = getenv(name);
	return value != nullptr ? value : std::string();
}

/* The folder the face is kept in, or "" when the user has none. */
std::string CacheFolder()
{
	std::string base = Variable("XDG_CACHE_HOME");
	// A relative path is passed over like an empty one: with XDG_CACHE_HOME "cache" and HOME
	// "/home/a" the folder is "/home/a/.cache/zedizazi".
	if (base.empty() || base[0] != '/') {
		std::string home = Variable("HOME");
		if (home.empty())
			return std::string();
		base = home + "/.cache";
	}
	return base + "/zedizazi";
}

/* The part of the file that must equal the current one: the header, the
   environment and the program, whose name fontconfig's rules may test.
   Empty when a value holds a newline, which the file's lines cannot. */
std::string Context()
{
	std::string context = kHeader;
	for (const char* name : kVariables) {
		const char* value = getenv(name);
		if (value != nullptr && strchr(value, '\n') != nullptr)
			return std::string();
		// An unset variable gives "env LANG" and an empty one "env LANG=", so going from one to
		// the other also changes the context.
		context +=
			std::string("env ") + name + (value != nullptr ? "=" + std::string(value) : "") + "\n";
	}
	char program[4096];
	ssize_t length = readlink("/proc/self/exe", program, sizeof(program));
	// readlink adds no terminating zero and cuts long paths silently, so a length that fills the
	// buffer may be a cut path and counts as failure.
	if (length <= 0 || (size_t)length >= sizeof(program) || memchr(program, '\n', (size_t)length))
		return std::string();
	return context + "program " + std::string(program, (size_t)length) + "\n";
}

/* A line telling the state of a path: its status, or its absence. */
std::string StatusLine(const std::string& path)
{
	struct stat status;
	if (stat(path.c_str(), &status) != 0)
		return "absent " + path;
	// Five numbers of at most 20 characters, their spaces and "stat " take 110 bytes, so the line
	// is never cut.
	char numbers[128];
	snprintf(numbers, sizeof(numbers), "stat %llu %llu %lld %lld %lld ",
		(unsigned long long)status.st_dev, (unsigned long long)status.st_ino,
		(long long)status.st_size, (long long)status.st_mtim.tv_sec,
		(long long)status.st_mtim.tv_nsec);
	return numbers + path;
}

/* The places the user's own configuration would be read from, which
   fontconfig does not list while they do not exist. */
std::vector<std::string> UserConfigPlaces()
{
	// These are mostly recorded as "absent" lines; creating one of the places later changes its
	// line and so invalidates the file.
	std::vector<std::string> places;
	std::string config = Variable("XDG_CONFIG_HOME");
	std::string home = Variable("HOME");
	if (config.empty() && !home.empty())
		config = home + "/.config";
	if (!config.empty()) {
		places.push_back(config + "/fontconfig");
		places.push_back(config + "/fontconfig/fonts.conf");
		places.push_back(config + "/fontconfig/conf.d");
	}
	if (!home.empty()) {
		places.push_back(home + "/.fonts.conf");
		places.push_back(home + "/.fonts.conf.d");
	}
	return places;
}

// Takes over the list and frees it; the strings are copied first because they may not outlive it.
void AddList(FcStrList* list, std::vector<std::string>* paths)
{
	if (list == nullptr)
		return;
	while (FcChar8* path = FcStrListNext(list))
		paths->push_back((const char*)path);
	FcStrListDone(list);
}

// Appends to text. A read error gives false even after some data came, so the caller never parses
// a partial file.
bool ReadAll(const std::string& path, std::string* text)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char buffer[16384];
	ssize_t got;
	while ((got = read(fd, buffer, sizeof(buffer))) > 0)
		text->append(buffer, (size_t)got);
	close(fd);
	return got == 0;
}

bool WriteAll(int fd, const std::string& text)
{
	size_t done = 0;
	while (done < text.size()) {
		ssize_t wrote = write(fd, text.data() + done, text.size() - done);
		if (wrote < 0 && errno == EINTR)
			continue;
		// A result of zero counts as failure too, since retrying it could loop for ever.
		if (wrote <= 0)
			return false;
		done += (size_t)wrote;
	}
	return true;
}

}

// Both outputs are left untouched unless the whole check succeeds.
bool LoadCachedDefaultFace(DefaultFace* face, std::string* fallbacks)
{
	std::string folder = CacheFolder();
	std::string context = Context();
	std::string text;
	if (folder.empty() || context.empty() || !ReadAll(folder + "/default-face", &text)
		|| text.compare(0, context.size(), context) != 0)
		return false;

	DefaultFace found;
	bool haveFile = false;
	// Past the end until the mark is found.
	size_t rest = text.size() + 1;
	for (size_t start = context.size(); start < text.size();) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			return false;
		std::string line = text.substr(start, end - start);
		start = end + 1;
		if (line == kFallbacksMark) {
			rest = start;
			break;
		}
		size_t space = line.find(' ');
		if (space == std::string::npos)
			return false;
		std::string key = line.substr(0, space);
		std::string value = line.substr(space + 1);
		if (key == "family") {
			found.family = value;
		} else if (key == "index") {
			found.faceIndex = atoi(value.c_str());
		} else if (key == "file") {
			found.file = value;
			haveFile = true;
		} else if (key == "absent" || key == "stat") {
			// The path follows the five numbers of a status line.
			size_t at = 0;
			// Skipping exactly five spaces leaves the rest as the path, which may itself hold
			// spaces. An "absent" line has no numbers, so its whole value is the path.
			for (int field = 0; key == "stat" && field < 5; field++) {
				at = value.find(' ', at);
				if (at == std::string::npos)
					return false;
				at++;
			}
			// Rebuilding the line catches a path that appeared, vanished or changed with one
			// comparison.
			if (StatusLine(value.substr(at)) != line)
				return false;
		} else {
			return false;
		}
	}
	// A mark on the last line leaves rest equal to text.size(), which is valid and means no
	// fallbacks; one more than that means no mark was found.
	if (!haveFile || found.family.empty() || rest == text.size() + 1)
		return false;
	*face = found;
	fallbacks->assign(text, rest, std::string::npos);
	return true;
}

bool DecodeCachedFallbacks(const std::string& text, std::vector<FallbackFace>* fallbacks)
{
	// Pairs of lines: "face INDEX FILE", then "pages PAGES".
	std::vector<FallbackFace> decoded;
	for (size_t start = 0; start < text.size();) {
		size_t end = text.find('\n', start);
		size_t next = end != std::string::npos ? text.find('\n', end + 1) : end;
		if (next == std::string::npos || text.compare(start, 5, "face ") != 0
			|| text.compare(end + 1, 6, "pages ") != 0)
			return false;
		FallbackFace face;
		const char* number = text.c_str() + start + 5;
		char* after;
		face.faceIndex = (int)strtol(number, &after, 10);
		// strtol would accept leading blanks or a sign, and could run on past the line's end;
		// these tests refuse all of that.
		if (!isdigit((unsigned char)*number) || after >= text.c_str() + end || *after != ' ')
			return false;
		face.file.assign((const char*)after + 1, text.c_str() + end);
		// "pages " is six characters after the newline at end, so the coverage starts at end + 7
		// and runs up to next.
		if (!Coverage::Decode(text.substr(end + 7, next - end - 7), &face.coverage))
			return false;
		decoded.push_back(std::move(face));
		start = next + 1;
	}
	*fallbacks = std::move(decoded);
	return true;
}

void StoreCachedFaces(
	FcConfig* config, const DefaultFace& face, const std::vector<FallbackFace>& fallbacks)
{
	std::string folder = CacheFolder();
	std::string context = Context();
	if (folder.empty() || context.empty())
		return;

	std::vector<std::string> paths;
	AddList(FcConfigGetConfigFiles(config), &paths);
	AddList(FcConfigGetConfigDirs(config), &paths);
	AddList(FcConfigGetFontDirs(config), &paths);
	std::vector<std::string> user = UserConfigPlaces();
	paths.insert(paths.end(), user.begin(), user.end());
	paths.push_back(face.file);
	for (const FallbackFace& fallback : fallbacks)
		paths.push_back(fallback.file);

	// The order matters to the loader: the context is compared as a prefix, and reading stops at
	// the mark, so status lines must stand before it.
	std::string text = context + "family " + face.family + "\nindex "
		+ std::to_string(face.faceIndex) + "\nfile " + face.file + "\n";
	for (const std::string& path : paths)
		text += StatusLine(path) + "\n";
	text += std::string(kFallbacksMark) + "\n";
	for (const FallbackFace& fallback : fallbacks) {
		text += "face " + std::to_string(fallback.faceIndex) + " " + fallback.file + "\npages "
			+ fallback.coverage.Encode() + "\n";
	}
	// A newline inside a name would split its record in two, so nothing is stored then.
	if (face.family.find('\n') != std::string::npos)
		return;
	for (const std::string& path : paths) {
		if (path.find('\n') != std::string::npos)
			return;
	}

	// The cache folder's parent may not exist yet; a half-written file is
	// never seen, for it is renamed into place whole.
	mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
	// Results are ignored: an existing folder is fine, and a real failure shows when the file is
	// opened.
	mkdir(folder.c_str(), 0700);
	// The process id keeps two processes from writing the same temporary file, and being in the
	// same folder lets rename replace the old file in one step.
	std::string temporary = folder + "/.default-face." + std::to_string(getpid()) + ".tmp";
	int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	bool written = WriteAll(fd, text);
	// close stands first so that it runs even after a failed write; its own error also counts, as
	// it may report a late write failure.
	written = close(fd) == 0 && written;
	if (!written || rename(temporary.c_str(), (folder + "/default-face").c_str()) != 0)
		unlink(temporary.c_str());
}

Coverage::Coverage(const FcCharSet* charset)
{
	FcChar32 map[FC_CHARSET_MAP_SIZE];
	FcChar32 next;
	for (FcChar32 base = FcCharSetFirstPage(charset, map, &next); base != FC_CHARSET_DONE;
		 base = FcCharSetNextPage(charset, map, &next)) {
		Page page;
		page.base = base;
		// Each call overwrites map, so the page is copied out before the next one.
		memcpy(page.bits, map, sizeof(page.bits));
		fPages.push_back(page);
	}
}

bool Coverage::Has(uint32 codePoint) const
{
	// For 0x1f642 the base is 0x1f600 and the low byte 0x42 is 66: word 66 >> 5 = 2, bit 66 & 31 =
	// 2. The binary search needs the pages in ascending order of base.
	uint32 base = codePoint & ~0xffu;
	auto page = std::lower_bound(fPages.begin(), fPages.end(), base,
		[](const Page& p, uint32 value) { return p.base < value; });
	if (page == fPages.end() || page->base != base)
		return false;
	return (page->bits[(codePoint & 0xff) >> 5] >> (codePoint & 31) & 1) != 0;
}

std::string Coverage::Encode() const
{
	// Each page as its base and its eight words in hexadecimal:
	// "base:w0,w1,...,w7", pages apart by a space.
	std::string text;
	char word[16];
	for (const Page& page : fPages) {
		if (!text.empty())
			text += ' ';
		snprintf(word, sizeof(word), "%x:", page.base);
		text += word;
		for (int i = 0; i < FC_CHARSET_MAP_SIZE; i++) {
			snprintf(word, sizeof(word), i + 1 < FC_CHARSET_MAP_SIZE ? "%x," : "%x", page.bits[i]);
			text += word;
		}
	}
	return text;
}

bool Coverage::Decode(const std::string& text, Coverage* coverage)
{
	std::vector<Page> pages;
	const char* at = text.c_str();
	while (*at != 0) {
		Page page;
		char* end;
		if (!isxdigit((unsigned char)*at))
			return false;
		page.base = (uint32)strtoul(at, &end, 16);
		// Has relies on what is checked here: bases are multiples of 256 and strictly ascending,
		// so there are no duplicates.
		if (*end != ':' || (page.base & 0xff) != 0
			|| (!pages.empty() && page.base <= pages.back().base))
			return false;
		at = end + 1;
		for (int i = 0; i < FC_CHARSET_MAP_SIZE; i++) {
			if (!isxdigit((unsigned char)*at))
				return false;
			page.bits[i] = (uint32)strtoul(at, &end, 16);
			// The first seven words end in a comma; the eighth ends in a space before another
			// page, or at the end of the text.
			char separator = i + 1 < FC_CHARSET_MAP_SIZE ? ',' : ' ';
			if (*end != separator && !(separator == ' ' && *end == 0))
				return false;
			at = *end != 0 ? end + 1 : end;
		}
		pages.push_back(page);
	}
	coverage->fPages = std::move(pages);
	return true;
}

}
