#ifndef TESTS_SUPPORT_SCOPED_H
#define TESTS_SUPPORT_SCOPED_H

#include <signal.h>
#include <sys/resource.h>

#include <string>

/* Sets an environment variable of this process for the scope of the object,
   then puts back what was there, also its absence. */
class ScopedEnvironment {
public:
	ScopedEnvironment(const char* name, const char* value);
	~ScopedEnvironment();

	ScopedEnvironment(const ScopedEnvironment&) = delete;
	ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
	std::string fName;
	bool fHadValue;
	std::string fOldValue;
};

/* Limits the size of the files this process may write, for the scope of the
   object, and ignores SIGXFSZ meanwhile, so that a write past the limit fails
   instead of ending the process. */
class ScopedFileSizeLimit {
public:
	explicit ScopedFileSizeLimit(rlim_t bytes);
	~ScopedFileSizeLimit();

	ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
	ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
	struct rlimit fOld;
	void (*fOldHandler)(int);
};

#endif
