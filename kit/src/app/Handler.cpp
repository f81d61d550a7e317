/*
 * Links a handler to its looper and passes unhandled messages along a chain of next handlers.
 * BLooper sets the link through SetLooper as it adds or removes the handler. Locking through a
 * handler succeeds only if the link is still the same once the lock is held.
 */
#include <Handler.h>

#include <stdlib.h>
#include <string.h>

#include <Looper.h>
#include <Message.h>

BHandler::BHandler(const char* name)
	: fName(name != NULL ? strdup(name) : NULL), fLooper(NULL), fNextHandler(NULL)
{
}

BHandler::~BHandler()
{
	// Leaving the looper's list makes _DispatchNext drop messages still queued for this handler. A
	// looper has already cleared its own link in ~BLooper.
	if (fLooper != NULL)
		fLooper->RemoveHandler(this);
	free(fName);
}

void BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler != NULL)
		fNextHandler->MessageReceived(message);
}

BLooper* BHandler::Looper() const
{
	return fLooper;
}

void BHandler::SetName(const char* name)
{
	free(fName);
	fName = name != NULL ? strdup(name) : NULL;
}

const char* BHandler::Name() const
{
	return fName;
}

void BHandler::SetNextHandler(BHandler* handler)
{
	if (handler != this)
		fNextHandler = handler;
}

BHandler* BHandler::NextHandler() const
{
	return fNextHandler;
}

bool BHandler::LockLooper()
{
	BLooper* looper = fLooper;
	if (looper == NULL || !looper->Lock())
		return false;
	// The handler may have moved to another looper while we waited.
	if (fLooper != looper) {
		looper->Unlock();
		return false;
	}
	return true;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	BLooper* looper = fLooper;
	if (looper == NULL)
		return B_BAD_VALUE;
	status_t status = looper->LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	if (fLooper != looper) {
		looper->Unlock();
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}

void BHandler::UnlockLooper()
{
	if (fLooper != NULL)
		fLooper->Unlock();
}

void BHandler::SetLooper(BLooper* looper)
{
	fLooper = looper;
}
