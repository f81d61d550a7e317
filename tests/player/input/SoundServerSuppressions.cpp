// Read by the thread sanitizer of sanitized builds. The sound server's client
// library is not built with the sanitizer, and the mutexes it makes are
// published to its thread by its own atomics, which the sanitizer does not
// see: it reports the first lock of each as racing with its allocation. Only
// that is left out; a race that involves our code on either side of the
// library's callbacks is still reported.
extern "C" const char* __tsan_default_suppressions()
{
	return "race:pa_mutex_lock\n";
}
