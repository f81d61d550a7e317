#include "TextCache.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <string>

namespace kit {

namespace {

/* How many strings are kept. A window that draws the same string many times
   over needs one entry; a handful covers a few windows each showing a few
   lines. */
const size_t kCachedRuns = 16;

struct Entry {
	SizedFont* font;
	std::string text;
	double fraction;
	float nonspace;
	float space;
	std::shared_ptr<const TextRun> run;
};

std::shared_ptr<const TextRun> LayOut(
	SizedFont* font, const char* text, int32 length, double fraction, const escapement_delta* delta)
{
	// First the place of every glyph, exactly as they are drawn one by one.
	struct Placed {
		const Glyph* glyph;
		int32 x;
		int32 y;
	};
	std::vector<Placed> placed;
	int32 left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
	float advance =
		PlaceGlyphs(font, text, length, fraction, delta, [&](const Glyph& glyph, int32 x, int32 y) {
			placed.push_back({&glyph, x, y});
			left = std::min(left, x);
			top = std::min(top, y);
			right = std::max(right, x + glyph.width - 1);
			bottom = std::max(bottom, y + glyph.rows - 1);
		});

	auto run = std::make_shared<TextRun>();
	run->advance = advance;
	if (placed.empty())
		return run;
	Glyph& glyph = run->glyph;
	glyph.left = left;
	glyph.top = 1 - top;
	glyph.width = right - left + 1;
	glyph.rows = bottom - top + 1;
	// Zero padding on the right, as for single glyphs, and up to a whole
	// 32-byte chunk, for wide copies.
	glyph.stride = std::max((glyph.width + 31) & ~31, glyph.width + Glyph::kMaskPadding);
	glyph.mask.assign((size_t)glyph.stride * glyph.rows, 0);
	for (const Placed& p : placed) {
		for (int32 row = 0; row < p.glyph->rows; row++) {
			const uint8* from = p.glyph->mask.data() + (size_t)row * p.glyph->stride;
			uint8* to = glyph.mask.data() + (size_t)(p.y - top + row) * glyph.stride + (p.x - left);
			for (int32 column = 0; column < p.glyph->width; column++)
				to[column] |= from[column];
		}
	}
	return run;
}

std::mutex sLock;
/* Most recently used first. */
std::list<Entry>* sEntries = new std::list<Entry>;

bool Matches(const Entry& entry, SizedFont* font, const char* text, int32 length, double fraction,
	float nonspace, float space)
{
	return entry.run && entry.font == font && entry.fraction == fraction
		&& entry.nonspace == nonspace && entry.space == space && entry.text.size() == (size_t)length
		&& memcmp(entry.text.data(), text, (size_t)length) == 0;
}

/* The run of the shared list, laid out and added when it is not there. */
std::shared_ptr<const TextRun> Find(SizedFont* font, const char* text, int32 length,
	double fraction, float nonspace, float space, const escapement_delta* delta)
{
	{
		std::lock_guard<std::mutex> guard(sLock);
		for (auto it = sEntries->begin(); it != sEntries->end(); ++it) {
			if (Matches(*it, font, text, length, fraction, nonspace, space)) {
				sEntries->splice(sEntries->begin(), *sEntries, it);
				return it->run;
			}
		}
	}
	std::shared_ptr<const TextRun> run = LayOut(font, text, length, fraction, delta);
	std::lock_guard<std::mutex> guard(sLock);
	sEntries->push_front(
		Entry{font, std::string(text, (size_t)length), fraction, nonspace, space, run});
	if (sEntries->size() > kCachedRuns)
		sEntries->pop_back();
	return run;
}

/* The run this thread found last, which also keeps it alive for the caller:
   a string drawn again and again, as a window redrawn many times a second
   does, is found without the lock. */
thread_local Entry tLast;

}

const TextRun* TextCache::RunFor(
	SizedFont* font, const char* text, int32 length, double fraction, const escapement_delta* delta)
{
	if (length < 0)
		length = (int32)strnlen(text, kMaxBytes + 1);
	if (length > kMaxBytes)
		return nullptr;
	float nonspace = delta != nullptr ? delta->nonspace : 0;
	float space = delta != nullptr ? delta->space : 0;
	if (!Matches(tLast, font, text, length, fraction, nonspace, space)) {
		tLast = Entry{font, std::string(text, (size_t)length), fraction, nonspace, space,
			Find(font, text, length, fraction, nonspace, space, delta)};
	}
	return tLast.run.get();
}

}
