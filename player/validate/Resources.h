#ifndef ZEDIZAZI_RESOURCES_H
#define ZEDIZAZI_RESOURCES_H

#include <stddef.h>

#include <SupportDefs.h>

#include <string>

/* What the process holds that an add-on could leave behind: the kit's
   threads and every thread of the process, semaphores, windows, open file
   descriptors and heap memory in use. */
struct Resources {
	int32 kitThreads = 0;
	int32 tasks = 0;
	int32 semaphores = 0;
	int32 windows = 0;
	int32 fileDescriptors = 0;
	size_t heapBytes = 0;
};

// Joins the kit threads that have ended first, so that they do not count.
Resources CountResources();

// Empty when `now` holds no more than `before` (heap memory: no more than
// `heapSlack` bytes more); else one line naming what grew and by how much.
std::string ResourceGrowth(const Resources& before, const Resources& now, size_t heapSlack);

#endif
