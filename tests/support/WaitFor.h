#ifndef TESTS_SUPPORT_WAIT_FOR_H
#define TESTS_SUPPORT_WAIT_FOR_H

#include <chrono>
#include <functional>
#include <thread>

/* Waits until the condition holds, checking often, for at most a generous
   bound (it is a guard against hanging, not a timing check). True when it
   held. */
inline bool WaitFor(const std::function<bool()>& condition,
	std::chrono::milliseconds bound = std::chrono::seconds(30))
{
	auto deadline = std::chrono::steady_clock::now() + bound;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::yield();
	}
	return true;
}

#endif
