#ifndef _BITMAP_H
#define _BITMAP_H

#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

class BView;

namespace kit {
struct BitmapData;
}

/* Pixels in memory. Rows run from top to bottom, each starting on a four-byte
   boundary (BytesPerRow may include padding). A bitmap that accepts views
   has a lock shared by all threads (recursive for its holder); views added
   to it draw into its pixels while it is locked, and it deletes them with
   itself. Its pixels start undefined. */
class BBitmap {
public:
	BBitmap(BRect bounds, uint32 flags, color_space colorSpace,
		int32 bytesPerRow = B_ANY_BYTES_PER_ROW, screen_id screenID = B_MAIN_SCREEN_ID);
	BBitmap(BRect bounds, color_space colorSpace, bool acceptsViews = false,
		bool needsContiguous = false);
	virtual ~BBitmap();

	status_t InitCheck() const;
	bool IsValid() const;

	void* Bits() const;
	int32 BitsLength() const;
	int32 BytesPerRow() const;
	color_space ColorSpace() const;
	BRect Bounds() const;
	uint32 Flags() const;

	/* Copies length bytes of data into the pixels from offset on; only data of
	   the bitmap's own colour space is accepted. */
	void SetBits(const void* data, int32 length, int32 offset, color_space colorSpace);

	virtual void AddChild(BView* view);
	virtual bool RemoveChild(BView* view);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* viewName) const;

	bool Lock();
	void Unlock();
	bool IsLocked() const;

private:
	friend class BView;

	BBitmap(const BBitmap&);
	BBitmap& operator=(const BBitmap&);

	void _Init(BRect bounds, uint32 flags, color_space colorSpace, int32 bytesPerRow);

	kit::BitmapData* fData;
};

#endif
