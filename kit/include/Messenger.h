#ifndef _MESSENGER_H
#define _MESSENGER_H

#include <OS.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

/* A safe reference to a looper (and one of its handlers) that may be gone:
   it names the looper by an id that is never reused, so asking about a
   looper that quit or was destroyed answers false instead of touching
   freed memory. */
class BMessenger {
public:
	BMessenger();
	BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
	BMessenger(const BMessenger& other);
	~BMessenger();

	BMessenger& operator=(const BMessenger& other);
	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }

	/* True while the looper exists and is not quitting. */
	bool IsValid() const;
	bool IsTargetLocal() const;

	/* Locks the looper if it still exists; false, without blocking forever,
	   when it is gone or is destroyed while the caller waits. */
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;

	/* The handler and its looper, or NULL for a looper that is gone. Only
	   meaningful to a caller that holds the looper's lock. */
	BHandler* Target(BLooper** looper) const;

	status_t SendMessage(uint32 command, BHandler* replyTo = NULL) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = NULL) const;

private:
	int32 fLooperToken;
	BHandler* fHandler;
	bool fPreferred;
};

#endif
