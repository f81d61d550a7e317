/*
 * A pair of floats with componentwise arithmetic, which BRect uses for its corners.
 */
#ifndef _POINT_H
#define _POINT_H

#include <SupportDefs.h>

class BRect;

/* A point in float coordinates; y grows downward. */
class BPoint {
public:
	float x;
	float y;

	BPoint() : x(0), y(0) {}
	BPoint(float x, float y) : x(x), y(y) {}

	void Set(float newX, float newY)
	{
		x = newX;
		y = newY;
	}
	/* BRect is only declared above, since Rect.h includes this header and needs BPoint complete
	   first. */
	void ConstrainTo(BRect rect);
	void PrintToStream() const;

	BPoint operator+(const BPoint& p) const { return BPoint(x + p.x, y + p.y); }
	BPoint operator-(const BPoint& p) const { return BPoint(x - p.x, y - p.y); }
	BPoint operator-() const { return BPoint(-x, -y); }
	BPoint& operator+=(const BPoint& p)
	{
		x += p.x;
		y += p.y;
		return *this;
	}
	BPoint& operator-=(const BPoint& p)
	{
		x -= p.x;
		y -= p.y;
		return *this;
	}
	/* Exact comparison without tolerance: points computed by different roundings can differ, and a
	   NaN coordinate equals nothing. */
	bool operator==(const BPoint& p) const { return x == p.x && y == p.y; }
	bool operator!=(const BPoint& p) const { return !(*this == p); }
};

extern const BPoint B_ORIGIN;

#endif
