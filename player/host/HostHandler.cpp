/*
 * Translates messages from the add-on into events on the ControlQueue and leaves acting on them to
 * whoever takes them. MessageReceived judges close notices itself and gives key presses to
 * _KeyDown, which posts at most one event for each. The plug-in pointer is atomic because it may
 * be set on one thread while the looper's thread compares it.
 */
#include "HostHandler.h"

#include <string.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>

#include <VisualizationPlugin.h>

#include "ControlQueue.h"

HostHandler::HostHandler(ControlQueue* queue)
	: BHandler("zedizazi host"), fQueue(queue), fPlugin(NULL)
{
}

void HostHandler::SetPlugin(const void* plugin)
{
	fPlugin.store(plugin);
}

void HostHandler::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case VIS_CLOSE_NOTICE: {
			void* object = NULL;
			// The pointer is compared, never followed. NULL is ruled out because fPlugin is NULL
			// while no plug-in is set.
			if (message->FindPointer("Object", &object) == B_OK && object != NULL
				&& object == fPlugin.load()) {
				fQueue->Post(kCloseEvent);
			}
			break;
		}
		case B_KEY_DOWN:
			_KeyDown(message);
			break;
		default:
			BHandler::MessageReceived(message);
			break;
	}
}

void HostHandler::_KeyDown(BMessage* message)
{
	// The character as typed when it is one byte, else the key's own
	// character (the one without modifiers).
	int32 key = 0;
	const char* bytes = NULL;
	if (message->FindString("bytes", &bytes) == B_OK && bytes != NULL && strlen(bytes) == 1)
		key = (uint8)bytes[0];
	else if (message->FindInt32("raw_char", &key) != B_OK)
		return;
	// Shift and Caps Lock make no difference: 'N' (78) becomes 'n' (110).
	if (key >= 'A' && key <= 'Z')
		key += 'a' - 'A';

	switch (key) {
		case B_SPACE:
			fQueue->Post(kTogglePauseEvent);
			break;
		case B_LEFT_ARROW:
			fQueue->Post(kSeekBackEvent);
			break;
		case B_RIGHT_ARROW:
			fQueue->Post(kSeekForwardEvent);
			break;
		case 'n':
			fQueue->Post(kNextEvent);
			break;
		case 'p':
			fQueue->Post(kPreviousEvent);
			break;
		case 'q':
		case B_ESCAPE:
			fQueue->Post(kQuitEvent);
			break;
		default:
			break;
	}
}
