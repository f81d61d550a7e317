/*
 * Takes a snapshot of what the process holds and compares two of them as text. CountResources
 * fills a record from the kit, /proc and the allocator; ResourceGrowth hands pairs of counts to
 * Grew, which appends to one shared line only what rose.
 */
#include "Resources.h"

#include <dirent.h>
#include <malloc.h>

#include <KitTesting.h>

namespace {

int32 CountEntries(const char* folder)
{
	DIR* dir = opendir(folder);
	if (dir == NULL)
		return -1;
	int32 count = 0;
	while (struct dirent* entry = readdir(dir)) {
		// Skips "." and "..", which readdir returns as well.
		if (entry->d_name[0] != '.')
			count++;
	}
	closedir(dir);
	return count;
}

void Grew(std::string* text, const char* what, long long before, long long now)
{
	if (now <= before)
		return;
	if (!text->empty())
		*text += ", ";
	*text += std::string(what) + " " + std::to_string(before) + " -> " + std::to_string(now);
}

} // namespace

Resources CountResources()
{
	kit::JoinEndedThreads();
	Resources resources;
	resources.kitThreads = kit::CountKitThreads();
	resources.tasks = CountEntries("/proc/self/task");
	resources.semaphores = kit::CountSemaphores();
	resources.windows = kit::CountWindows();
	// The folder's own descriptor is open while it is read, every time.
	resources.fileDescriptors = CountEntries("/proc/self/fd");
	// Under a sanitizer's allocator this answers 0, and memory is not judged.
	struct mallinfo2 info = mallinfo2();
	// uordblks leaves out blocks the allocator maps on their own, so hblkhd is added to count
	// large allocations too.
	resources.heapBytes = info.uordblks + info.hblkhd;
	return resources;
}

std::string ResourceGrowth(const Resources& before, const Resources& now, size_t heapSlack)
{
	std::string text;
	Grew(&text, "kit threads", before.kitThreads, now.kitThreads);
	Grew(&text, "threads", before.tasks, now.tasks);
	Grew(&text, "semaphores", before.semaphores, now.semaphores);
	Grew(&text, "windows", before.windows, now.windows);
	Grew(&text, "open file descriptors", before.fileDescriptors, now.fileDescriptors);
	// The slack only decides whether growth is named: with 1000, 5000 to 6000 passes and 5000 to
	// 6001 is reported in full.
	if (now.heapBytes > before.heapBytes + heapSlack)
		Grew(&text, "heap bytes", (long long)before.heapBytes, (long long)now.heapBytes);
	return text;
}
