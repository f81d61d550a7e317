#ifndef _HANDLER_H
#define _HANDLER_H

#include <OS.h>
#include <SupportDefs.h>

class BLooper;
class BMessage;

/* Something that receives messages. A handler belongs to at most one looper
   at a time; the looper dispatches to it on the looper's thread, with the
   looper locked. */
class BHandler {
public:
	BHandler(const char* name = NULL);
	virtual ~BHandler();

	/* Messages the handler does not understand go to its next handler; the
	   default passes the message on and otherwise drops it. */
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const;
	void SetName(const char* name);
	const char* Name() const;
	virtual void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const;

	/* Lock the handler's looper, if it has one; false when there is none or
	   it is gone. */
	bool LockLooper();
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

private:
	friend class BLooper;

	BHandler(const BHandler&);
	BHandler& operator=(const BHandler&);

	void SetLooper(BLooper* looper);

	char* fName;
	BLooper* fLooper;
	BHandler* fNextHandler;
};

#endif
