#ifndef KIT_KERNEL_THREADS_H
#define KIT_KERNEL_THREADS_H

#include <functional>

#include <OS.h>

namespace kit {

/* Starts a thread that runs body and returns its id (as find_thread answers
   on it). Every thread started here ends by returning from body and is
   joined: by WaitForThread, or by JoinEndedThreads (called on every spawn and
   at process exit) once it has ended by itself. */
thread_id SpawnThread(const char* name, std::function<void()> body);

/* Waits until the thread has ended and joins it. B_BAD_THREAD_ID for an
   unknown thread, B_NOT_ALLOWED for the calling thread itself. */
status_t WaitForThread(thread_id thread);

}

#endif
