#ifndef _RECT_H
#define _RECT_H

#include <math.h>

#include <Point.h>
#include <SupportDefs.h>

/* A rectangle in float coordinates. All four edges lie inside it, so
   (0, 0, 249, 99) is 250 x 100 pixels and its Width() is 249. A rectangle
   whose left lies right of its right, or whose top lies below its bottom, is
   invalid and covers nothing. */
class BRect {
public:
	float left;
	float top;
	float right;
	float bottom;

	/* Starts invalid, as right and bottom lie below left and top; Width() is then -1, not 0. */
	BRect() : left(0), top(0), right(-1), bottom(-1) {}
	BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
	{
	}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}
	void PrintToStream() const;

	BPoint LeftTop() const { return BPoint(left, top); }
	BPoint RightBottom() const { return BPoint(right, bottom); }
	BPoint LeftBottom() const { return BPoint(left, bottom); }
	BPoint RightTop() const { return BPoint(right, top); }
	/* The corner setters leave the opposite corner where it is, so the size changes. OffsetTo
	   moves the whole rectangle. */
	void SetLeftTop(const BPoint p)
	{
		left = p.x;
		top = p.y;
	}
	void SetRightBottom(const BPoint p)
	{
		right = p.x;
		bottom = p.y;
	}
	void SetLeftBottom(const BPoint p)
	{
		left = p.x;
		bottom = p.y;
	}
	void SetRightTop(const BPoint p)
	{
		right = p.x;
		top = p.y;
	}

	/* Moves every edge inward by dx and dy (outward for negative values). */
	void InsetBy(BPoint p) { InsetBy(p.x, p.y); }
	/* Too large an inset turns the rectangle invalid: (0, 0, 9, 9) inset by 5 becomes (5, 5, 4,
	   4). */
	void InsetBy(float dx, float dy)
	{
		left += dx;
		top += dy;
		right -= dx;
		bottom -= dy;
	}
	BRect& InsetBySelf(BPoint p)
	{
		InsetBy(p);
		return *this;
	}
	BRect& InsetBySelf(float dx, float dy)
	{
		InsetBy(dx, dy);
		return *this;
	}
	BRect InsetByCopy(BPoint p) const
	{
		BRect r(*this);
		r.InsetBy(p);
		return r;
	}
	BRect InsetByCopy(float dx, float dy) const
	{
		BRect r(*this);
		r.InsetBy(dx, dy);
		return r;
	}

	void OffsetBy(BPoint p) { OffsetBy(p.x, p.y); }
	void OffsetBy(float dx, float dy)
	{
		left += dx;
		top += dy;
		right += dx;
		bottom += dy;
	}
	BRect& OffsetBySelf(BPoint p)
	{
		OffsetBy(p);
		return *this;
	}
	BRect& OffsetBySelf(float dx, float dy)
	{
		OffsetBy(dx, dy);
		return *this;
	}
	BRect OffsetByCopy(BPoint p) const
	{
		BRect r(*this);
		r.OffsetBy(p);
		return r;
	}
	BRect OffsetByCopy(float dx, float dy) const
	{
		BRect r(*this);
		r.OffsetBy(dx, dy);
		return r;
	}

	void OffsetTo(BPoint p) { OffsetTo(p.x, p.y); }
	void OffsetTo(float x, float y)
	{
		/* The far edges move first, while left and top still hold the old position. (10, 10, 19,
		   29) moved to (0, 0) gives right 19 - 10 = 9 and bottom 29 - 10 = 19. */
		right += x - left;
		bottom += y - top;
		left = x;
		top = y;
	}
	BRect& OffsetToSelf(BPoint p)
	{
		OffsetTo(p);
		return *this;
	}
	BRect& OffsetToSelf(float x, float y)
	{
		OffsetTo(x, y);
		return *this;
	}
	BRect OffsetToCopy(BPoint p) const
	{
		BRect r(*this);
		r.OffsetTo(p);
		return r;
	}
	BRect OffsetToCopy(float x, float y) const
	{
		BRect r(*this);
		r.OffsetTo(x, y);
		return r;
	}

	bool operator==(BRect r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	bool operator!=(BRect r) const { return !(*this == r); }

	/* Intersection and union. */
	BRect operator&(BRect r) const
	{
		/* Rectangles that do not meet give an invalid result: (0, 0, 9, 9) and (20, 0, 29, 9) give
		   (20, 0, 9, 9). */
		return BRect(
			max_c(left, r.left), max_c(top, r.top), min_c(right, r.right), min_c(bottom, r.bottom));
	}
	BRect operator|(BRect r) const
	{
		/* Invalid operands are not skipped: a default rectangle joined with (10, 10, 20, 20) gives
		   (0, 0, 20, 20), so start a running union from the first real one. */
		return BRect(
			min_c(left, r.left), min_c(top, r.top), max_c(right, r.right), max_c(bottom, r.bottom));
	}

	bool IsValid() const { return left <= right && top <= bottom; }
	float Width() const { return right - left; }
	/* Width() and Height() rounded up to whole numbers, clamped to the range
	   of int32 (a NaN span gives 0), since converting a float beyond that
	   range to an integer is undefined. */
	int32 IntegerWidth() const { return ClampToInt32(ceilf(right - left)); }
	float Height() const { return bottom - top; }
	int32 IntegerHeight() const { return ClampToInt32(ceilf(bottom - top)); }

	bool Intersects(BRect r) const
	{
		/* Sharing an edge counts: spans 0 to 9 and 9 to 19 intersect, 0 to 9 and 10 to 19 do not. */
		return IsValid() && r.IsValid()
			&& !(r.left > right || r.right < left || r.top > bottom || r.bottom < top);
	}
	bool Contains(BPoint p) const
	{
		return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
	}
	bool Contains(BRect r) const
	{
		return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
	}

private:
	static int32 ClampToInt32(float value)
	{
		// 2^31 is the first float above INT32_MAX; -2^31 is INT32_MIN exactly.
		if (isnan(value))
			return 0;
		if (value >= 2147483648.0f)
			return INT32_MAX;
		if (value <= -2147483648.0f)
			return INT32_MIN;
		return (int32)value;
	}
};

#endif
