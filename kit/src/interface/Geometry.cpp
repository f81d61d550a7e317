/*
 * Clamps points to rectangles and prints both in a readable form, beside two shared interface
 * constants.
 */
#include <stdio.h>

#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

const BPoint B_ORIGIN(0, 0);
const screen_id B_MAIN_SCREEN_ID = {0};

void BPoint::ConstrainTo(BRect rect)
{
	// The lower edge is applied last, so it wins in an inverted rect: x 5 with left 10 and right 2
	// gives 10.
	x = max_c(min_c(x, rect.right), rect.left);
	y = max_c(min_c(y, rect.bottom), rect.top);
}

void BPoint::PrintToStream() const
{
	printf("BPoint(x:%.2f, y:%.2f)\n", x, y);
}

void BRect::PrintToStream() const
{
	printf("BRect(l:%.2f, t:%.2f, r:%.2f, b:%.2f)\n", left, top, right, bottom);
}
