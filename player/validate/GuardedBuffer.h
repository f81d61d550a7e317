#ifndef ZEDIZAZI_GUARDED_BUFFER_H
#define ZEDIZAZI_GUARDED_BUFFER_H

#include <stddef.h>

#include <SupportDefs.h>

/* `size` bytes whose last byte is the last one before an inaccessible page:
   a read or write one byte past the end faults at once. The bytes are
   readable and writable; a size of 0 gives a pointer to the guard page
   itself. */
class GuardedBuffer {
public:
	explicit GuardedBuffer(size_t size);
	~GuardedBuffer();

	GuardedBuffer(const GuardedBuffer&) = delete;
	GuardedBuffer& operator=(const GuardedBuffer&) = delete;

	uint8* Data() const { return fData; }
	size_t Size() const { return fSize; }

private:
	void* fMapping;
	size_t fMappingSize;
	uint8* fData;
	size_t fSize;
};

#endif
