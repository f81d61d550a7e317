#ifndef ZEDIZAZI_HOST_HANDLER_H
#define ZEDIZAZI_HOST_HANDLER_H

#include <Handler.h>

#include <atomic>

class ControlQueue;

/* The player's handler, whose address the add-on gets in fHostHandler. It
   runs on the host looper's thread and turns what the add-on posts into
   events for the playback loop: the close notice of this plug-in (a notice
   naming another object is ignored) and the keys the add-on forwards: space
   pauses and resumes, the left and right arrows seek, n and p go to the next
   and previous file, q and Escape quit. Anything else is passed on. */
class HostHandler : public BHandler {
public:
	explicit HostHandler(ControlQueue* queue);

	// The plug-in whose close notice counts; set once NewPlugin has made it.
	void SetPlugin(const void* plugin);

	void MessageReceived(BMessage* message) override;

private:
	void _KeyDown(BMessage* message);

	ControlQueue* fQueue;
	std::atomic<const void*> fPlugin;
};

#endif
