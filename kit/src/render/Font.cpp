#include "Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include <string>

#include "FontCache.h"
#include "support/Utf8.h"

namespace kit {

namespace {

/* The family asked for first; when fontconfig does not have it, its default
   sans-serif face is used. */
const char* const kPreferredFamily = "DejaVu Sans";
const char* const kFallbackFamily = "sans-serif";

/* Every SizedFont made, and what they share. The FreeType library is shared
   by all faces; making a face needs the lock, using one needs only the
   face's own. Never freed, so that fonts stay valid in static destructors. */
struct Registry {
	std::mutex lock;
	bool searched = false;
	bool unusable = false;
	bool reported = false;
	FT_Library library = nullptr;
	DefaultFace face;
	/* Sorted with the default face when fontconfig is read for it, otherwise
	   when a character first needs them: from the start-up cache's
	   cachedFallbacks when it had the default face, or from fontconfig. */
	bool fallbacksSorted = false;
	std::vector<FallbackFace> fallbacks;
	bool fallbacksCached = false;
	std::string cachedFallbacks;
	std::unordered_map<int32, SizedFont*> fonts;
};

Registry& TheRegistry()
{
	static Registry* registry = new Registry;
	return *registry;
}

/* Needs the registry's lock. */
void ReportUnusable(Registry& registry, const std::string& reason)
{
	if (registry.reported)
		return;
	registry.reported = true;
	fprintf(stderr, "kit: no usable font: %s\n", reason.c_str());
}

bool HasFamily(FcPattern* font, const char* family)
{
	FcChar8* name;
	for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; i++) {
		if (strcasecmp((const char*)name, family) == 0)
			return true;
	}
	return false;
}

/* The family's pattern with the configuration's and the defaults'
   substitutions, as fontconfig matches it. */
FcPattern* PatternFor(FcConfig* config, const char* family)
{
	FcPattern* pattern = FcNameParse((const FcChar8*)family);
	if (pattern == nullptr)
		return nullptr;
	FcConfigSubstitute(config, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	return pattern;
}

/* The file and face index fontconfig matches for the family; with
   exactFamily, only a face of that very family counts. */
bool MatchFamily(FcConfig* config, const char* family, bool exactFamily, DefaultFace* face)
{
	FcPattern* pattern = PatternFor(config, family);
	if (pattern == nullptr)
		return false;
	FcResult result;
	FcPattern* font = FcFontMatch(config, pattern, &result);
	FcPatternDestroy(pattern);
	if (font == nullptr)
		return false;

	bool found = false;
	FcChar8* path;
	if (FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch
		&& (!exactFamily || HasFamily(font, family))) {
		face->family = family;
		face->file = (const char*)path;
		if (FcPatternGetInteger(font, FC_INDEX, 0, &face->faceIndex) != FcResultMatch)
			face->faceIndex = 0;
		found = true;
	}
	FcPatternDestroy(font);
	return found;
}

/* The faces config sorts for the default family, best first, less the
   default face itself. Needs the registry's lock. */
void SortFallbacks(Registry& registry, FcConfig* config)
{
	registry.fallbacksSorted = true;
	FcPattern* pattern = PatternFor(config, registry.face.family.c_str());
	if (pattern == nullptr)
		return;
	FcResult result;
	// Trimmed: a face that adds no character to those before it is left out.
	FcFontSet* sorted = FcFontSort(config, pattern, FcTrue, nullptr, &result);
	FcPatternDestroy(pattern);
	if (sorted == nullptr)
		return;
	for (int i = 0; i < sorted->nfont; i++) {
		FcPattern* font = sorted->fonts[i];
		FcChar8* path;
		FcCharSet* charset;
		int faceIndex;
		if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch
			|| FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
			continue;
		if (FcPatternGetInteger(font, FC_INDEX, 0, &faceIndex) != FcResultMatch)
			faceIndex = 0;
		if (registry.face.file == (const char*)path && registry.face.faceIndex == faceIndex)
			continue;
		registry.fallbacks.push_back(FallbackFace{(const char*)path, faceIndex, Coverage(charset)});
	}
	FcFontSetDestroy(sorted);
}

/* The fallback faces, found on first use when start-up did not read
   fontconfig; empty when it cannot be read. Needs the registry's lock. */
const std::vector<FallbackFace>& Fallbacks(Registry& registry)
{
	if (!registry.fallbacksSorted) {
		registry.fallbacksSorted = true;
		if (!registry.fallbacksCached
			|| !DecodeCachedFallbacks(registry.cachedFallbacks, &registry.fallbacks)) {
			if (FcConfig* config = FcInitLoadConfigAndFonts()) {
				SortFallbacks(registry, config);
				FcConfigDestroy(config);
			}
		}
		std::string().swap(registry.cachedFallbacks);
	}
	return registry.fallbacks;
}

/* Finds the default face and starts FreeType, once: from the start-up cache
   when what fontconfig's choice depends on is unchanged, otherwise from
   fontconfig, whose choice and fallback faces are then cached. Needs the registry's lock. */
bool PrepareLibrary(Registry& registry)
{
	if (registry.searched)
		return !registry.unusable;
	registry.searched = true;
	registry.unusable = true;

	registry.fallbacksCached = LoadCachedDefaultFace(&registry.face, &registry.cachedFallbacks);
	if (!registry.fallbacksCached) {
		// A configuration of our own, freed once the faces are found: the
		// faces' files and characters are all the kit needs from fontconfig.
		FcConfig* config = FcInitLoadConfigAndFonts();
		if (config == nullptr) {
			ReportUnusable(registry, "fontconfig could not be initialized");
			return false;
		}
		bool found = MatchFamily(config, kPreferredFamily, true, &registry.face)
			|| MatchFamily(config, kFallbackFamily, false, &registry.face);
		if (found) {
			SortFallbacks(registry, config);
			StoreCachedFaces(config, registry.face, registry.fallbacks);
		}
		FcConfigDestroy(config);
		if (!found) {
			ReportUnusable(registry,
				std::string("fontconfig finds neither \"") + kPreferredFamily + "\" nor a "
					+ kFallbackFamily + " face");
			return false;
		}
	}
	if (FT_Init_FreeType(&registry.library) != 0) {
		ReportUnusable(registry, "FreeType could not be initialized");
		return false;
	}
	registry.unusable = false;
	return true;
}

/* The first fallback face from place `from` on that fontconfig says has the
   code point, or -1. */
int32 NextFallback(uint32 codePoint, size_t from)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.lock);
	const std::vector<FallbackFace>& fallbacks = Fallbacks(registry);
	for (size_t i = from; i < fallbacks.size(); i++) {
		if (fallbacks[i].coverage.Has(codePoint))
			return (int32)i;
	}
	return -1;
}

/* Fallback face `place` at a pixel size, or nullptr when it cannot be opened
   or has no such size. */
FT_Face OpenFallback(int32 place, int32 pixelSize)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.lock);
	const FallbackFace& fallback = registry.fallbacks[(size_t)place];
	FT_Face face;
	if (FT_New_Face(registry.library, fallback.file.c_str(), fallback.faceIndex, &face) != 0)
		return nullptr;
	if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize) != 0) {
		FT_Done_Face(face);
		return nullptr;
	}
	return face;
}

int32 PixelSizeFor(float size)
{
	if (!(size >= 1.0f))
		return 1;
	if (size >= (float)SizedFont::kMaxPixelSize)
		return SizedFont::kMaxPixelSize;
	return (int32)lroundf(size);
}

font_height HeightOf(FT_Face face)
{
	const FT_Size_Metrics& metrics = face->size->metrics;
	double ascender;
	double descender;
	double lineHeight;
	if (FT_IS_SCALABLE(face)) {
		ascender = FT_MulFix(face->ascender, metrics.y_scale) / 64.0;
		descender = fabs(FT_MulFix(face->descender, metrics.y_scale) / 64.0);
		lineHeight = FT_MulFix(face->height, metrics.y_scale) / 64.0;
	} else {
		ascender = metrics.ascender / 64.0;
		descender = fabs(metrics.descender / 64.0);
		lineHeight = metrics.height / 64.0;
	}
	font_height height;
	height.ascent = (float)ceil(ascender);
	// Hinted, one-bit descenders reach down the rounded depth, not the
	// rounded-up one (at 9 pixels: 2.1 gives two rows), so the descent is
	// rounded to the nearest pixel; the ascent is rounded up, so that no
	// letter of the face's design height stands above the line.
	height.descent = (float)round(descender);
	height.leading = (float)fmax(0.0, round(lineHeight - ascender - descender));
	return height;
}

/* Copies a rendered bitmap as one mask byte a pixel, 0xff where set. */
void CopyBitmap(const FT_Bitmap& bitmap, Glyph* glyph)
{
	if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
		return;
	glyph->width = (int32)bitmap.width;
	glyph->rows = (int32)bitmap.rows;
	glyph->stride = glyph->width + Glyph::kMaskPadding;
	glyph->mask.assign((size_t)glyph->stride * glyph->rows, 0);
	int32 pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
	for (int32 r = 0; r < glyph->rows; r++) {
		// A negative pitch stores the rows bottom up.
		int32 stored = bitmap.pitch < 0 ? glyph->rows - 1 - r : r;
		const uint8* source = bitmap.buffer + (size_t)stored * pitch;
		uint8* row = glyph->mask.data() + (size_t)r * glyph->stride;
		for (int32 c = 0; c < glyph->width; c++) {
			if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
				row[c] = (source[c >> 3] & (0x80 >> (c & 7))) != 0 ? 0xff : 0;
			else
				row[c] = source[c] >= 128 ? 0xff : 0;
		}
	}
}

}

SizedFont* SizedFont::Get(float size)
{
	int32 pixelSize = PixelSizeFor(size);
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.lock);
	auto found = registry.fonts.find(pixelSize);
	if (found != registry.fonts.end())
		return found->second;
	if (!PrepareLibrary(registry))
		return nullptr;

	const std::string& file = registry.face.file;
	FT_Face face;
	if (FT_New_Face(registry.library, file.c_str(), registry.face.faceIndex, &face) != 0) {
		ReportUnusable(registry, "FreeType cannot open " + file);
		registry.unusable = true;
		return nullptr;
	}
	if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize) != 0) {
		ReportUnusable(registry, file + " has no size of " + std::to_string(pixelSize) + " pixels");
		FT_Done_Face(face);
		return nullptr;
	}
	SizedFont* font = new SizedFont(face, pixelSize);
	registry.fonts[pixelSize] = font;
	return font;
}

SizedFont::SizedFont(FT_FaceRec_* face, int32 pixelSize)
	: fFace(face), fPixelSize(pixelSize), fHeight(HeightOf(face))
{
	for (std::atomic<const Glyph*>& glyph : fAscii)
		glyph.store(nullptr, std::memory_order_relaxed);
}

float SizedFont::Size() const
{
	return (float)fPixelSize;
}

font_height SizedFont::Height() const
{
	return fHeight;
}

float SizedFont::StringWidth(const char* text, int32 length) const
{
	int64 advance = 0;
	int32 offset = 0;
	uint32 codePoint;
	while (NextCodePoint(text, length, &offset, &codePoint))
		advance += GlyphFor(codePoint)->advance;
	return (float)(advance / 64.0);
}

const Glyph* SizedFont::LoadGlyph(uint32 codePoint) const
{
	// A control character shares the space's glyph, found first and outside
	// the lock, which GlyphFor may take.
	uint32 shown = ShownCodePoint(codePoint);
	const Glyph* alias = shown != codePoint ? GlyphFor(shown) : nullptr;

	std::lock_guard<std::mutex> lock(fLock);
	if (codePoint < 128) {
		const Glyph* glyph = fAscii[codePoint].load(std::memory_order_relaxed);
		if (glyph == nullptr) {
			glyph = alias != nullptr ? alias : RenderGlyph(codePoint);
			fAscii[codePoint].store(glyph, std::memory_order_release);
		}
		return glyph;
	}
	auto found = fOthers.find(codePoint);
	if (found != fOthers.end())
		return found->second;
	const Glyph* glyph = alias != nullptr ? alias : RenderGlyph(codePoint);
	fOthers.emplace(codePoint, glyph);
	return glyph;
}

FT_Face SizedFont::FallbackFor(uint32 codePoint, uint32* glyphIndex) const
{
	for (int32 place = NextFallback(codePoint, 0); place >= 0;
		 place = NextFallback(codePoint, (size_t)place + 1)) {
		if ((size_t)place >= fFallbacks.size())
			fFallbacks.resize((size_t)place + 1);
		Fallback& fallback = fFallbacks[(size_t)place];
		if (!fallback.tried) {
			fallback.tried = true;
			fallback.face = OpenFallback(place, fPixelSize);
		}
		if (fallback.face == nullptr)
			continue;
		FT_UInt index = FT_Get_Char_Index(fallback.face, codePoint);
		if (index != 0) {
			*glyphIndex = index;
			return fallback.face;
		}
	}
	*glyphIndex = 0;
	return fFace;
}

const Glyph* SizedFont::RenderGlyph(uint32 codePoint) const
{
	Glyph glyph;
	FT_Face face = fFace;
	FT_UInt index = FT_Get_Char_Index(fFace, codePoint);
	if (index == 0)
		face = FallbackFor(codePoint, &index);
	if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0) {
		FT_GlyphSlot slot = face->glyph;
		glyph.advance = (int32)slot->advance.x;
		if (slot->format == FT_GLYPH_FORMAT_BITMAP
			|| FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
			glyph.left = slot->bitmap_left;
			glyph.top = slot->bitmap_top;
			CopyBitmap(slot->bitmap, &glyph);
		}
	}
	fGlyphs.push_back(std::move(glyph));
	return &fGlyphs.back();
}

}
