#ifndef _LOOPER_H
#define _LOOPER_H

#include <Handler.h>
#include <OS.h>
#include <SupportDefs.h>

class BMessage;
class BMessenger;

namespace kit {
class LooperState;
struct QueuedMessage;
}

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

/* A handler with a thread and a message queue of its own.

   Locking: the lock belongs to one thread at a time, and that thread may take
   it again (each Lock needs its Unlock). A new looper is locked by the thread
   that made it; Run expects it locked once, starts the looper's thread and
   unlocks. Messages are dispatched on the looper's thread with the lock held.

   Lifetime: loopers live on the heap and destroy themselves through Quit;
   nobody deletes one directly. Quit needs the lock. On the looper's own thread
   it ends the loop, drops what is queued, destroys the object and does not
   return. From another thread it lets the looper's thread handle what was
   queued before it, waits until that thread has destroyed the object and
   ended, and then returns. Threads that may outlive a looper reach it through
   a BMessenger, which knows whether it still exists. */
class BLooper : public BHandler {
public:
	BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
		int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	virtual ~BLooper();

	/* Queue a copy of the message; the caller keeps its own. Any thread may
	   post. A target must belong to this looper (else B_MISMATCHED_VALUES);
	   a null target means the preferred handler at dispatch time, and the
	   forms without one address the looper itself. */
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = NULL);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = NULL);

	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message);

	/* The message being dispatched, or NULL outside dispatch. */
	BMessage* CurrentMessage() const;
	BMessage* DetachCurrentMessage();

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;

	BHandler* PreferredHandler() const;
	void SetPreferredHandler(BHandler* handler);

	virtual thread_id Run();
	virtual void Quit();
	virtual bool QuitRequested();

	bool Lock();
	void Unlock();
	bool IsLocked() const;
	status_t LockWithTimeout(bigtime_t timeout);
	thread_id LockingThread() const;
	int32 CountLocks() const;

	thread_id Thread() const;
	team_id Team() const;
	static BLooper* LooperForThread(thread_id thread);

protected:
	/* The messages still waiting in the queue. */
	int32 CountQueuedMessages() const;

private:
	friend class BMessenger;
	friend class BWindow;
	friend class kit::LooperState;

	BLooper(const BLooper&);
	BLooper& operator=(const BLooper&);

	void _Loop();
	bool _DispatchNext(const kit::QueuedMessage& item);

	kit::LooperState* fState;
	BHandler* fPreferred;
	BMessage* fCurrentMessage;
};

#endif
