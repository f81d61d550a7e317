#include <Looper.h>

#include <stdio.h>

#include <algorithm>

#include <AppDefs.h>
#include <Message.h>

#include "app/LooperState.h"
#include "kernel/Threads.h"

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
	: BHandler(name), fState(NULL), fPreferred(NULL), fCurrentMessage(NULL)
{
	(void)priority;
	(void)portCapacity;
	auto state = std::make_shared<kit::LooperState>();
	state->self = state;
	state->looper = this;
	state->handlers.push_back(this);
	fState = state.get();
	SetLooper(this);
	// A new looper belongs to the thread that made it until Run.
	state->lock.Lock();
	kit::LooperRegistry::Register(state);
}

BLooper::~BLooper()
{
	std::shared_ptr<kit::LooperState> state = std::move(fState->self);
	state->quitting = true;
	kit::LooperRegistry::Unregister(state->token);
	for (BHandler* handler : state->handlers)
		handler->SetLooper(NULL);
	state->handlers.clear();
	state->looper = nullptr;
	delete fCurrentMessage;
	fCurrentMessage = NULL;
	// Nothing handles what is queued or posted from now on.
	state->Close();
	// Whoever waits for the lock now wakes and learns that the looper is gone.
	state->lock.Kill();
}

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message, this, NULL);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, this, NULL);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (message == NULL)
		return B_BAD_VALUE;
	if (handler != NULL && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	BMessage* copy = new BMessage(*message);
	copy->fReplyTo = replyTo;
	fState->Post(copy, handler, handler == NULL);
	return B_OK;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const
{
	return fCurrentMessage;
}

BMessage* BLooper::DetachCurrentMessage()
{
	BMessage* message = fCurrentMessage;
	fCurrentMessage = NULL;
	return message;
}

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == NULL || handler->Looper() == this)
		return;
	if (handler->Looper() != NULL) {
		fprintf(stderr, "kit: AddHandler: the handler belongs to another looper\n");
		return;
	}
	fState->handlers.push_back(handler);
	handler->SetLooper(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == NULL || handler == this || handler->Looper() != this)
		return false;
	auto& handlers = fState->handlers;
	auto it = std::find(handlers.begin(), handlers.end(), handler);
	if (it == handlers.end())
		return false;
	handlers.erase(it);
	handler->SetLooper(NULL);
	if (fPreferred == handler)
		fPreferred = NULL;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return (int32)fState->handlers.size();
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || index >= CountHandlers())
		return NULL;
	return fState->handlers[index];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	auto& handlers = fState->handlers;
	auto it = std::find(handlers.begin(), handlers.end(), handler);
	return it == handlers.end() ? -1 : (int32)(it - handlers.begin());
}

BHandler* BLooper::PreferredHandler() const
{
	return fPreferred;
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	fPreferred = handler != NULL && handler->Looper() == this ? handler : NULL;
}

thread_id BLooper::Run()
{
	if (fState->thread >= 0)
		return B_ALREADY_RUNNING;
	if (!IsLocked()) {
		fprintf(stderr, "kit: Run() needs the looper locked by the caller\n");
		return B_NOT_ALLOWED;
	}
	thread_id thread = kit::SpawnThread(Name() != NULL ? Name() : "looper", [this] { _Loop(); });
	// Not running (no thread to be had) it is still the caller's to quit,
	// from any thread: the lock goes back either way.
	if (thread >= 0)
		fState->thread = thread;
	Unlock();
	return thread;
}

void BLooper::Quit()
{
	if (!IsLocked()) {
		fprintf(stderr, "kit: Quit() needs the looper locked by the caller\n");
		return;
	}
	std::shared_ptr<kit::LooperState> state = fState->shared_from_this();
	state->quitting = true;
	thread_id thread = state->thread;
	if (thread < 0) {
		// Never run: nothing else can reach it, so it goes right here.
		delete this;
		return;
	}
	if (thread == find_thread(NULL)) {
		// On the looper's own thread: the loop destroys the looper as soon as
		// the message being handled returns, and drops the rest of the queue.
		state->terminating = true;
		return;
	}
	// From another thread: the looper's thread handles what was queued before,
	// then destroys the looper and ends; we return once it has.
	state->Post(new BMessage(_QUIT_), this, false);
	state->lock.UnlockAll();
	kit::WaitForThread(thread);
}

bool BLooper::QuitRequested()
{
	return true;
}

bool BLooper::Lock()
{
	std::shared_ptr<kit::LooperState> state = fState->shared_from_this();
	return state->lock.Lock() == B_OK;
}

void BLooper::Unlock()
{
	if (fState->postUpdateOnUnlock && fState->lock.Count() == 1 && IsLocked()) {
		// The last level goes: the update asked for meanwhile is posted now.
		// The state stays alive for the post even if the looper goes as
		// soon as it is unlocked.
		fState->postUpdateOnUnlock = false;
		std::shared_ptr<kit::LooperState> state = fState->shared_from_this();
		state->lock.Unlock();
		state->Post(new BMessage(_UPDATE_), this, false);
		return;
	}
	fState->lock.Unlock();
}

bool BLooper::IsLocked() const
{
	return fState->lock.IsLockedByCaller();
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	std::shared_ptr<kit::LooperState> state = fState->shared_from_this();
	return state->lock.Lock(timeout);
}

thread_id BLooper::LockingThread() const
{
	return fState->lock.Owner();
}

int32 BLooper::CountLocks() const
{
	return fState->lock.Count();
}

thread_id BLooper::Thread() const
{
	return fState->thread;
}

team_id BLooper::Team() const
{
	return 1;
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
	std::shared_ptr<kit::LooperState> state = kit::LooperRegistry::FindByThread(thread);
	return state ? state->looper.load() : NULL;
}

int32 BLooper::CountQueuedMessages() const
{
	return fState->CountQueued();
}

void BLooper::_Loop()
{
	std::shared_ptr<kit::LooperState> state = fState->shared_from_this();
	// Each message taken is through (MessagesDone) once it has been handled
	// and the lock is free again, or once the looper is gone.
	for (;;) {
		kit::QueuedMessage item = state->Next();
		if (state->lock.Lock() != B_OK) {
			delete item.message;
			kit::MessagesDone(1);
			return;
		}
		if (item.message->what == _QUIT_ && item.target == this) {
			delete item.message;
			state->DropQueued();
			delete this;
			kit::MessagesDone(1);
			return;
		}
		if (!_DispatchNext(item)) {
			delete this;
			kit::MessagesDone(1);
			return;
		}
		state->lock.Unlock();
		if (state->isWindow)
			state->PublishUpdates();
		kit::MessagesDone(1);
	}
}

bool BLooper::_DispatchNext(const kit::QueuedMessage& item)
{
	auto& handlers = fState->handlers;
	BHandler* handler = item.preferred ? (fPreferred != NULL ? fPreferred : this) : item.target;
	if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end()) {
		// The target left this looper after the message was posted.
		delete item.message;
		return true;
	}
	fCurrentMessage = item.message;
	fCurrentMessage->fDelivered = true;
	DispatchMessage(item.message, handler);
	// Unless the handler detached it, the message goes now.
	delete fCurrentMessage;
	fCurrentMessage = NULL;
	return !fState->terminating;
}
