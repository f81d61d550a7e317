#ifndef _INTERFACE_DEFS_H
#define _INTERFACE_DEFS_H

#include <GraphicsDefs.h>
#include <SupportDefs.h>

/* Character codes of special keys, as they come in "bytes" and "raw_char". */
enum {
	B_BACKSPACE = 0x08,
	B_RETURN = 0x0a,
	B_ENTER = 0x0a,
	B_SPACE = 0x20,
	B_TAB = 0x09,
	B_ESCAPE = 0x1b,
	B_SUBSTITUTE = 0x1a,

	B_LEFT_ARROW = 0x1c,
	B_RIGHT_ARROW = 0x1d,
	B_UP_ARROW = 0x1e,
	B_DOWN_ARROW = 0x1f,

	B_INSERT = 0x05,
	B_DELETE = 0x7f,
	B_HOME = 0x01,
	B_END = 0x04,
	B_PAGE_UP = 0x0b,
	B_PAGE_DOWN = 0x0c,

	B_FUNCTION_KEY = 0x10
};

/* Modifier bits of "modifiers". */
enum {
	B_SHIFT_KEY = 0x00000001,
	B_COMMAND_KEY = 0x00000002,
	B_CONTROL_KEY = 0x00000004,
	B_CAPS_LOCK = 0x00000008,
	B_SCROLL_LOCK = 0x00000010,
	B_NUM_LOCK = 0x00000020,
	B_OPTION_KEY = 0x00000040,
	B_MENU_KEY = 0x00000080,
	B_LEFT_SHIFT_KEY = 0x00000100,
	B_RIGHT_SHIFT_KEY = 0x00000200,
	B_LEFT_COMMAND_KEY = 0x00000400,
	B_RIGHT_COMMAND_KEY = 0x00000800,
	B_LEFT_CONTROL_KEY = 0x00001000,
	B_RIGHT_CONTROL_KEY = 0x00002000,
	B_LEFT_OPTION_KEY = 0x00004000,
	B_RIGHT_OPTION_KEY = 0x00008000
};

/* Tints for tint_color: below B_NO_TINT lighter, above it darker. */
#define B_LIGHTEN_MAX_TINT 0.0F
#define B_LIGHTEN_2_TINT 0.385F
#define B_LIGHTEN_1_TINT 0.590F
#define B_NO_TINT 1.0F
#define B_DARKEN_1_TINT 1.147F
#define B_DARKEN_2_TINT 1.295F
#define B_DARKEN_3_TINT 1.407F
#define B_DARKEN_4_TINT 1.555F
#define B_DARKEN_MAX_TINT 2.0F

/* Per component, rounded to the nearest byte: c + (255 - c)(1 - tint) for a
   tint below 1, c(2 - tint) from 1 up. Alpha is kept. */
rgb_color tint_color(rgb_color color, float tint);

const color_map* system_colors();

#endif
