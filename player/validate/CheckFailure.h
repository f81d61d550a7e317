#ifndef ZEDIZAZI_CHECK_FAILURE_H
#define ZEDIZAZI_CHECK_FAILURE_H

#include <stdexcept>
#include <string>

/* What a check throws when the add-on breaks the contract; the message says
   in one line what happened. */
class CheckFailure : public std::runtime_error {
public:
	explicit CheckFailure(const std::string& what) : std::runtime_error(what) {}
};

inline void Require(bool condition, const std::string& failure)
{
	if (!condition)
		throw CheckFailure(failure);
}

/* Tells the parent what the check is doing now, so that a crash or a hang
   is reported with the call it happened in. */
void Step(const std::string& what);

#endif
