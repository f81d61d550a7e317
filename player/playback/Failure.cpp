/*
 * Sorts a caught exception by its dynamic type, storing the short message first so a failed
 * concatenation leaves it intact.
 */
#include "Failure.h"

#include <new>

status_t DescribeFailure(const std::exception& failure, std::string* message)
{
	*message = "out of memory";
	if (dynamic_cast<const std::bad_alloc*>(&failure) != NULL)
		return B_NO_MEMORY;
	try {
		*message = std::string("unexpected failure: ") + failure.what();
		return B_ERROR;
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
}
