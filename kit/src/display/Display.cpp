#include "display/Display.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

#include <KitHost.h>

namespace kit {

namespace {

Display* MakeHeadless(std::string*)
{
	return CreateHeadlessDisplay();
}

/* The backends compiled in, by name. The first is the default. */
const DisplayBackend kBackends[] = {
	{"headless", MakeHeadless},
#ifdef KIT_HAVE_X11
	{"x11", CreateX11Display},
#endif
};

const DisplayBackend* FindBackend(const char* name)
{
	for (const DisplayBackend& backend : kBackends) {
		if (strcmp(backend.name, name) == 0)
			return &backend;
	}
	return nullptr;
}

std::mutex sMutex;
std::string sChosen;
std::string sError;
// Read by a backend as it is made, with sMutex held.
std::atomic<int32> sScale{0};
Display* sDisplay = nullptr;

/* The loss of the display, reported once. The reason is written before sLost
   is set and never again, so a reader that sees sLost may read it unlocked. */
std::mutex sLostMutex;
DisplayLostFunc sLostHandler = nullptr;
void* sLostCookie = nullptr;
std::string sLostReason;
std::atomic<bool> sLost{false};

/* Checks a name for SetDisplay and StartDisplay, with sMutex held. */
status_t CheckChoice(const char* name)
{
	if (name == NULL)
		return B_BAD_VALUE;
	if (sDisplay != nullptr)
		return strcmp(sDisplay->Name(), name) == 0 ? B_OK : B_NOT_ALLOWED;
	if (FindBackend(name) == nullptr && strcmp(name, "x11") != 0)
		return B_BAD_VALUE;
	return B_OK;
}

}

status_t SetDisplay(const char* name)
{
	std::lock_guard<std::mutex> guard(sMutex);
	status_t status = CheckChoice(name);
	if (status == B_OK && sDisplay == nullptr)
		sChosen = name;
	return status;
}

status_t StartDisplay(const char* name)
{
	std::lock_guard<std::mutex> guard(sMutex);
	status_t status = CheckChoice(name);
	if (status != B_OK || sDisplay != nullptr)
		return status;
	const DisplayBackend* backend = FindBackend(name);
	if (backend == nullptr) {
		// A name the kit knows but was built without.
		sError = std::string("this build cannot show windows on ") + name;
		return B_ERROR;
	}
	std::string error;
	sDisplay = backend->create(&error);
	if (sDisplay == nullptr) {
		sError = error;
		return B_ERROR;
	}
	sChosen = name;
	sError.clear();
	return B_OK;
}

const char* DisplayError()
{
	std::lock_guard<std::mutex> guard(sMutex);
	return sError.c_str();
}

Display* TheDisplay()
{
	std::lock_guard<std::mutex> guard(sMutex);
	if (sDisplay != nullptr)
		return sDisplay;
	std::string name = sChosen;
	if (name.empty()) {
		const char* variable = getenv("ZEDIZAZI_DISPLAY");
		name = variable != NULL && variable[0] != '\0' ? variable : kBackends[0].name;
	}
	const DisplayBackend* backend = FindBackend(name.c_str());
	if (backend == nullptr) {
		fprintf(stderr, "kit: display \"%s\" is not available; using headless\n", name.c_str());
	} else {
		std::string error;
		sDisplay = backend->create(&error);
		if (sDisplay == nullptr)
			fprintf(stderr, "kit: %s; using headless\n", error.c_str());
	}
	if (sDisplay == nullptr)
		sDisplay = CreateHeadlessDisplay();
	// The display lives as long as the process; its windows may outlive any
	// static destructor.
	return sDisplay;
}

const char* DisplayName()
{
	return TheDisplay()->Name();
}

status_t SetDisplayScale(int32 scale)
{
	if (scale < 0 || scale > kMaxDisplayScale)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(sMutex);
	if (sDisplay != nullptr)
		return scale == 0 || scale == sDisplay->Scale() ? B_OK : B_NOT_ALLOWED;
	sScale = scale;
	return B_OK;
}

int32 DisplayScale()
{
	return TheDisplay()->Scale();
}

int32 RequestedScale()
{
	return sScale.load();
}

void SetDisplayLostHandler(DisplayLostFunc handler, void* cookie)
{
	std::lock_guard<std::mutex> guard(sLostMutex);
	sLostHandler = handler;
	sLostCookie = cookie;
}

const char* DisplayLostReason()
{
	return sLost.load(std::memory_order_acquire) ? sLostReason.c_str() : NULL;
}

void ReportDisplayLost(const std::string& reason)
{
	// Held while the handler runs, so that a host that removes its handler
	// knows it is not running any more.
	std::lock_guard<std::mutex> guard(sLostMutex);
	if (sLost.load(std::memory_order_relaxed))
		return;
	sLostReason = reason;
	sLost.store(true, std::memory_order_release);
	if (sLostHandler != nullptr)
		sLostHandler(sLostCookie);
}

}
