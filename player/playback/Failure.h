#ifndef ZEDIZAZI_FAILURE_H
#define ZEDIZAZI_FAILURE_H

#include <SupportDefs.h>

#include <exception>
#include <string>

/* What an exception that reached the top of a thread, or of the program,
   means in the player's words: B_NO_MEMORY and "out of memory" for
   std::bad_alloc, otherwise B_ERROR and "unexpected failure: " with the
   exception's own words. The short message needs no memory to be said; where
   the longer one finds none, the short one stands. */
status_t DescribeFailure(const std::exception& failure, std::string* message);

#endif
