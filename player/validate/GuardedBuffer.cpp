/*
 * Maps the data's whole pages with one inaccessible page behind them and sets the data flush
 * against that page; the destructor unmaps all of it at once.
 */
#include "GuardedBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

GuardedBuffer::GuardedBuffer(size_t size)
	: fMapping(NULL), fMappingSize(0), fData(NULL), fSize(size)
{
	size_t page = (size_t)sysconf(_SC_PAGESIZE);
	size_t dataPages = (size + page - 1) / page;
	fMappingSize = (dataPages + 1) * page;
	fMapping = mmap(NULL, fMappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (fMapping == MAP_FAILED)
		throw std::bad_alloc();
	uint8* guard = static_cast<uint8*>(fMapping) + dataPages * page;
	if (mprotect(guard, page, PROT_NONE) != 0) {
		munmap(fMapping, fMappingSize);
		throw std::bad_alloc();
	}
	// With 4096-byte pages, 100 bytes start at offset 3996.
	fData = guard - size;
}

GuardedBuffer::~GuardedBuffer()
{
	munmap(fMapping, fMappingSize);
}
