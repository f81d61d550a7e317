#ifndef KIT_RENDER_ROW_FILL_H
#define KIT_RENDER_ROW_FILL_H

#include <SupportDefs.h>

namespace kit {

/* Fills the first count bytes of each of rows rows, bytesPerRow apart, with
   the four bytes of value as they lie in memory, repeated from each row's
   first byte: a palette index in all four bytes for B_CMAP8, a pixel for
   B_RGB32. When the bytes of value differ, count must be a multiple of four.
   Nothing beyond the count bytes of a row is written. This is the fill of
   whole solid rectangles, the most common drawing there is, so it uses wide
   stores where the processor has them. */
void FillRows(uint8* first, int32 bytesPerRow, int32 rows, int32 count, uint32 value);

}

#endif
