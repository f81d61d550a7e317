#include <gtest/gtest.h>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "Files.h"
#include "TempFolder.h"
#include "render/Font.h"

// The kit finds its default face once per process, so every measurement runs
// in a child process of its own; this process never asks the kit for a font.

namespace kit {
namespace {

/* The file of an installed face of the family and style, asked of fontconfig
   itself; "" when there is none. */
std::string InstalledFace(const char* family, const char* style)
{
	// A configuration of its own, freed after: fontconfig's shared one is
	// never freed.
	FcConfig* config = FcInitLoadConfigAndFonts();
	FcPattern* pattern = FcPatternBuild(
		nullptr, FC_FAMILY, FcTypeString, family, FC_STYLE, FcTypeString, style, (char*)nullptr);
	FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
	FcFontSet* fonts = FcFontList(config, pattern, objects);
	std::string file;
	FcChar8* path;
	if (fonts != nullptr && fonts->nfont > 0
		&& FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &path) == FcResultMatch)
		file = (const char*)path;
	if (fonts != nullptr)
		FcFontSetDestroy(fonts);
	FcObjectSetDestroy(objects);
	FcPatternDestroy(pattern);
	FcConfigDestroy(config);
	return file;
}

/* The file of an installed face with the code point, asked of fontconfig
   itself; "" when there is none. */
std::string FaceWith(uint32 codePoint)
{
	FcConfig* config = FcInitLoadConfigAndFonts();
	FcPattern* pattern = FcPatternCreate();
	FcCharSet* charset = FcCharSetCreate();
	FcCharSetAddChar(charset, codePoint);
	FcPatternAddCharSet(pattern, FC_CHARSET, charset);
	FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
	FcFontSet* fonts = FcFontList(config, pattern, objects);
	std::string file;
	FcChar8* path;
	if (fonts != nullptr && fonts->nfont > 0
		&& FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &path) == FcResultMatch)
		file = (const char*)path;
	if (fonts != nullptr)
		FcFontSetDestroy(fonts);
	FcObjectSetDestroy(objects);
	FcCharSetDestroy(charset);
	FcPatternDestroy(pattern);
	FcConfigDestroy(config);
	return file;
}

void Copy(const std::string& from, const std::string& to)
{
	std::vector<uint8> bytes = ReadFile(from);
	ASSERT_FALSE(bytes.empty()) << from;
	WriteFile(to, bytes);
}

/* A modification time far from now, so that the change shows however coarse
   the file system's clock. */
void MoveTimeOn(const std::string& path)
{
	struct stat status;
	ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
	struct timespec times[2] = {status.st_atim, status.st_mtim};
	times[1].tv_sec += 1000;
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class FontCacheTest : public testing::Test {
protected:
	void SetUp() override
	{
		fBook = InstalledFace("DejaVu Sans", "Book");
		fBold = InstalledFace("DejaVu Sans", "Bold");
		if (fBook.empty() || fBold.empty())
			GTEST_SKIP() << "needs DejaVu Sans Book and Bold (fonts-dejavu-core)";
		WriteConfig(fFolder / "fonts.conf", fFolder / "fonts");
		Copy(fBold, fFolder / "fonts/bold.ttf");
	}

	void WriteConfig(const std::string& path, const std::string& fonts)
	{
		WriteText(path,
			"<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts + "</dir><cachedir>"
				+ fFolder / "fontconfig-cache" + "</cachedir></fontconfig>\n");
	}

	/* The width of a text in the default face at 9 pixels, measured by a
	   child process with the configuration and the cache folder given; -1
	   when it finds no font. */
	float ChildWidth(const std::string& config, const char* text = "Hxg Hxg wide")
	{
		int fds[2];
		EXPECT_EQ(pipe(fds), 0);
		pid_t child = fork();
		if (child == 0) {
			close(fds[0]);
			setenv("FONTCONFIG_FILE", config.c_str(), 1);
			setenv("XDG_CACHE_HOME", (fFolder / "cache").c_str(), 1);
			SizedFont* font = SizedFont::Get(9);
			std::string width =
				std::to_string(font != nullptr ? font->StringWidth(text, -1) : -1.0f);
			ssize_t wrote = write(fds[1], width.data(), width.size());
			_exit(wrote == (ssize_t)width.size() ? 0 : 1);
		}
		close(fds[1]);
		std::string width;
		char buffer[64];
		ssize_t got;
		while ((got = read(fds[0], buffer, sizeof(buffer))) > 0)
			width.append(buffer, (size_t)got);
		close(fds[0]);
		int status = 0;
		EXPECT_EQ(waitpid(child, &status, 0), child);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
		return width.empty() ? -2 : strtof(width.c_str(), nullptr);
	}

	std::string CachedFace() { return ReadText(fFolder / "cache/zedizazi/default-face"); }

	TempFolder fFolder;
	std::string fBook;
	std::string fBold;
};

TEST_F(FontCacheTest, TheChoiceIsKeptAndRead)
{
	float bold = ChildWidth(fFolder / "fonts.conf");
	ASSERT_GT(bold, 0);
	std::string cached = CachedFace();
	ASSERT_NE(cached.find("\nfile " + fFolder / "fonts/bold.ttf\n"), std::string::npos) << cached;

	// A cache that names another face with its true status is believed:
	// fontconfig is not asked again.
	Copy(fBook, fFolder / "elsewhere/book.ttf");
	struct stat status;
	ASSERT_EQ(stat((fFolder / "elsewhere/book.ttf").c_str(), &status), 0);
	std::string boldPath = fFolder / "fonts/bold.ttf";
	size_t statLine = cached.rfind(" " + boldPath + "\n");
	size_t lineStart = cached.rfind('\n', statLine) + 1;
	ASSERT_EQ(cached.compare(lineStart, 5, "stat "), 0) << cached;
	std::string bookPath = fFolder / "elsewhere/book.ttf";
	std::string doctored = cached.substr(0, lineStart) + "stat " + std::to_string(status.st_dev)
		+ " " + std::to_string(status.st_ino) + " " + std::to_string(status.st_size) + " "
		+ std::to_string(status.st_mtim.tv_sec) + " " + std::to_string(status.st_mtim.tv_nsec) + " "
		+ bookPath + cached.substr(statLine + boldPath.size() + 1);
	size_t fileLine = doctored.find("\nfile " + boldPath + "\n");
	doctored.replace(fileLine + 6, boldPath.size(), bookPath);
	WriteText(fFolder / "cache/zedizazi/default-face", doctored);

	float book = ChildWidth(fFolder / "fonts.conf");
	EXPECT_GT(book, 0);
	EXPECT_NE(book, bold);
}

TEST_F(FontCacheTest, AChangeFontconfigWouldSeeIsSeen)
{
	WriteConfig(fFolder / "book.conf", fFolder / "book-fonts");
	Copy(fBook, fFolder / "book-fonts/book.ttf");
	const struct {
		const char* name;
		std::function<void()> change;
		std::string config;
	} kCases[] = {
		{"a face added to the font folder",
			[&] {
				Copy(fBook, fFolder / "fonts/book.ttf");
				MoveTimeOn(fFolder / "fonts");
			},
			fFolder / "fonts.conf"},
		{"the configuration edited",
			[&] {
				WriteConfig(fFolder / "fonts.conf", fFolder / "book-fonts");
				MoveTimeOn(fFolder / "fonts.conf");
			},
			fFolder / "fonts.conf"},
		{"another configuration file", [] {}, fFolder / "book.conf"},
		{"the face's file replaced",
			[&] {
				unlink((fFolder / "fonts/bold.ttf").c_str());
				Copy(fBook, fFolder / "fonts/book.ttf");
			},
			fFolder / "fonts.conf"},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		unlink((fFolder / "fonts/book.ttf").c_str());
		unlink((fFolder / "cache/zedizazi/default-face").c_str());
		WriteConfig(fFolder / "fonts.conf", fFolder / "fonts");
		Copy(fBold, fFolder / "fonts/bold.ttf");
		float bold = ChildWidth(fFolder / "fonts.conf");
		ASSERT_GT(bold, 0);
		ASSERT_EQ(ChildWidth(fFolder / "fonts.conf"), bold);

		c.change();
		float after = ChildWidth(c.config);
		EXPECT_GT(after, 0);
		EXPECT_NE(after, bold) << "the stale choice was used";
		EXPECT_NE(CachedFace().find("book.ttf\n"), std::string::npos) << CachedFace();
	}
}

TEST_F(FontCacheTest, TheFallbackFacesAreKeptWithIt)
{
	// 日, from a face that has it, through a link in the font folder.
	const char* const kCharacter = "\xe6\x97\xa5";
	std::string cjk = FaceWith(0x65e5);
	if (cjk.empty())
		GTEST_SKIP() << "no installed face has U+65E5 (tools/install-deps installs one)";
	std::string link = fFolder / ("fonts/cjk" + cjk.substr(cjk.rfind('.')));
	ASSERT_EQ(symlink(cjk.c_str(), link.c_str()), 0);

	float drawn = ChildWidth(fFolder / "fonts.conf", kCharacter);
	float box = ChildWidth(fFolder / "fonts.conf", "\xef\xbf\xbf");
	ASSERT_GT(drawn, 0);
	ASSERT_GT(box, 0);
	ASSERT_NE(drawn, box) << "the character must not draw as the missing glyph";
	EXPECT_EQ(ChildWidth(fFolder / "fonts.conf", kCharacter), drawn);

	// Without the face in the kept list, the character is the missing glyph:
	// the list is believed, fontconfig is not asked again.
	std::string cached = CachedFace();
	size_t face = cached.find("\nface 0 " + link + "\n");
	ASSERT_NE(face, std::string::npos) << cached;
	size_t pagesEnd = cached.find('\n', cached.find('\n', face + 1) + 1);
	ASSERT_NE(pagesEnd, std::string::npos);
	WriteText(
		fFolder / "cache/zedizazi/default-face", cached.substr(0, face) + cached.substr(pagesEnd));
	EXPECT_EQ(ChildWidth(fFolder / "fonts.conf", kCharacter), box);
}

}
}
