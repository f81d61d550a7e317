#ifndef KIT_RENDER_COLOR_MAP_H
#define KIT_RENDER_COLOR_MAP_H

#include <GraphicsDefs.h>
#include <SupportDefs.h>

namespace kit {

/* The 15-bit key of a colour, as index_map is indexed. */
inline uint32 Rgb15(uint8 red, uint8 green, uint8 blue)
{
	return ((uint32)(red >> 3) << 10) | ((uint32)(green >> 3) << 5) | (uint32)(blue >> 3);
}

/* A 5-bit component widened to 8 bits so that 0 maps to 0 and 31 to 255. */
inline uint8 Expand5(uint32 v)
{
	return (uint8)((v << 3) | (v >> 2));
}

/* The system colour map, built on first use (thread-safe) and never freed. */
const color_map& SystemColorMap();

/* The colour map's entries as B_RGB32 pixels (blue, green, red, 255 in
   memory), for converting palette indices without touching color_list. */
const uint32* SystemColorPixels();

/* Which search BuildIndexMap makes: the fastest that the processor runs, or
   the portable one that every processor runs. Both give the same map. */
enum class IndexSearch { kFastest, kPortable };

/* Fills index_map from color_list: for every 15-bit key, the entry that
   NearestColorIndex gives for the key's colour (its 5-bit components widened
   by Expand5), without asking it for every key. */
void BuildIndexMap(color_map* map, IndexSearch search);

/* The entry of color_list nearest to the colour (squared distance of the
   8-bit components, ties to the lowest index), by exhaustive search. */
uint8 NearestColorIndex(const color_map& map, uint8 red, uint8 green, uint8 blue);

} // namespace kit

#endif
