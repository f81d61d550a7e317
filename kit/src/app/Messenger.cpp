/*
 * Addresses a looper, and optionally one of its handlers, by the looper's token instead of a
 * looper pointer. Locking, sending and the validity checks look the token up in LooperRegistry
 * every time, so a messenger may outlive its looper and then reports failure.
 */
#include <Messenger.h>

#include <Looper.h>
#include <Message.h>

#include "app/LooperState.h"

BMessenger::BMessenger() : fLooperToken(-1), fHandler(NULL), fPreferred(false)
{
}

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
	: fLooperToken(-1), fHandler(NULL), fPreferred(false)
{
	status_t status = B_OK;
	if (handler != NULL) {
		BLooper* owner = handler->Looper();
		// The handler must already belong to a looper, since the token comes from there. A looper
		// passed along with it serves only as a cross-check.
		if (owner == NULL)
			status = B_BAD_HANDLER;
		else if (looper != NULL && looper != owner)
			status = B_MISMATCHED_VALUES;
		else {
			fLooperToken = owner->fState->token;
			fHandler = const_cast<BHandler*>(handler);
		}
	} else if (looper != NULL) {
		fLooperToken = looper->fState->token;
		// fHandler stays NULL here; fPreferred is what tells Target and SendMessage that no
		// handler was named.
		fPreferred = true;
	} else {
		status = B_BAD_VALUE;
	}
	if (result != NULL)
		*result = status;
}

BMessenger::BMessenger(const BMessenger& other)
	: fLooperToken(other.fLooperToken), fHandler(other.fHandler), fPreferred(other.fPreferred)
{
}

BMessenger::~BMessenger()
{
}

BMessenger& BMessenger::operator=(const BMessenger& other)
{
	fLooperToken = other.fLooperToken;
	fHandler = other.fHandler;
	fPreferred = other.fPreferred;
	return *this;
}

bool BMessenger::operator==(const BMessenger& other) const
{
	return fLooperToken == other.fLooperToken && fHandler == other.fHandler
		&& fPreferred == other.fPreferred;
}

bool BMessenger::IsValid() const
{
	std::shared_ptr<kit::LooperState> state = kit::LooperRegistry::Find(fLooperToken);
	return state && !state->quitting && !state->lock.IsDead();
}

bool BMessenger::IsTargetLocal() const
{
	return IsValid();
}

bool BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	std::shared_ptr<kit::LooperState> state = kit::LooperRegistry::Find(fLooperToken);
	if (!state || state->quitting)
		return B_BAD_VALUE;
	// Holding state as a shared_ptr keeps the lock in existence during the wait, even if the
	// registry lets go of it.
	status_t status = state->lock.Lock(timeout);
	if (status != B_OK)
		return status;
	// Quit may have been asked for while we waited; the looper is as good as
	// gone then.
	if (state->quitting) {
		// A caller that gets an error will not unlock, so the lock just taken is given back first.
		state->lock.Unlock();
		return B_BAD_VALUE;
	}
	return B_OK;
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	std::shared_ptr<kit::LooperState> state = kit::LooperRegistry::Find(fLooperToken);
	BLooper* target = state ? state->looper.load() : NULL;
	if (looper != NULL)
		*looper = target;
	if (target == NULL)
		return NULL;
	// NULL with *looper set means fPreferred, not a missing target.
	return fPreferred ? NULL : fHandler;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo) const
{
	if (message == NULL)
		return B_BAD_VALUE;
	std::shared_ptr<kit::LooperState> state = kit::LooperRegistry::Find(fLooperToken);
	if (!state || state->lock.IsDead())
		return B_BAD_PORT_ID;
	// Posting a copy leaves the caller's message its own, and lets the overload above pass one
	// from its stack.
	BMessage* copy = new BMessage(*message);
	copy->fReplyTo = replyTo;
	state->Post(copy, fHandler, fPreferred);
	return B_OK;
}
