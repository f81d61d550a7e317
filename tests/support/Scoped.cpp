/*
 * Changes process-wide state in constructors and undoes it in destructors, so nested objects must
 * end in reverse order.
 */
#include "Scoped.h"

#include <stdlib.h>

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : fName(name)
{
	const char* old = getenv(name);
	fHadValue = old != nullptr;
	// Copied at once, since setenv may invalidate the string getenv returned.
	if (old != nullptr)
		fOldValue = old;
	setenv(name, value, 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
	if (fHadValue)
		setenv(fName.c_str(), fOldValue.c_str(), 1);
	else
		unsetenv(fName.c_str());
}

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes)
{
	getrlimit(RLIMIT_FSIZE, &fOld);
	// SIGXFSZ is ignored before the limit drops and restored after it rises, so no write meets the
	// limit with the old handler.
	fOldHandler = signal(SIGXFSZ, SIG_IGN);
	struct rlimit limit = fOld;
	limit.rlim_cur = bytes;
	setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
	setrlimit(RLIMIT_FSIZE, &fOld);
	signal(SIGXFSZ, fOldHandler);
}
