/*
 * Defines the stock patterns and transparent colours, lightens or darkens a colour by a tint, and
 * exposes the kit's palette.
 */
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>

#include <math.h>

#include "render/ColorMap.h"

const pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
// Alternating bits, shifted by one on each row, form a checkerboard.
const pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};
const pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};

const rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
const rgb_color B_TRANSPARENT_32_BIT = {0x77, 0x74, 0x77, 0x00};
const uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;
const uint8 B_TRANSPARENT_8_BIT = 0xff;

namespace {

uint8 TintComponent(uint8 c, float tint)
{
	// Tint 0 gives white, 1 no change, 2 black: 100 becomes 178 at 0.5 and 50 at 1.5.
	double value = tint < 1.0f ? c + (255.0 - c) * (1.0 - tint) : c * (2.0 - tint);
	// Negated to catch NaN, which 0 with an infinite tint yields.
	if (!(value > 0.0))
		return 0;
	if (value >= 255.0)
		return 255;
	return (uint8)lround(value);
}

}

rgb_color tint_color(rgb_color color, float tint)
{
	// A NaN tint would make every component undefined; it changes nothing.
	if (isnan(tint))
		return color;
	return rgb_color{TintComponent(color.red, tint), TintComponent(color.green, tint),
		TintComponent(color.blue, tint), color.alpha};
}

const color_map* system_colors()
{
	return &kit::SystemColorMap();
}
