#ifndef _FONT_H
#define _FONT_H

#include <SupportDefs.h>

/* Vertical metrics of a font at one size, in pixels: ascent above the
   baseline, descent below it, and the leading between lines. */
typedef struct font_height {
	float ascent;
	float descent;
	float leading;
} font_height;

/* Extra horizontal space added after each character when a string is drawn:
   nonspace after every other character, space after spaces. */
typedef struct escapement_delta {
	float nonspace;
	float space;
} escapement_delta;

#endif
