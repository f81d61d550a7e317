/*
 * Picks the process's one display backend and keeps it. SetDisplay only records a name; the first
 * TheDisplay call makes the backend, and from then on the choice is fixed. sMutex guards both the
 * name and the pointer, so racing first calls still make one display.
 */
#include "display/Display.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>

#include <KitHost.h>

namespace kit {

namespace {

/* The backends compiled in, by name. The first is the default. */
const DisplayBackend kBackends[] = {
	{"headless", CreateHeadlessDisplay},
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
Display* sDisplay = nullptr;

}

status_t SetDisplay(const char* name)
{
	if (name == NULL)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(sMutex);
	if (sDisplay != nullptr)
		return strcmp(sDisplay->Name(), name) == 0 ? B_OK : B_NOT_ALLOWED;
	// "x11" is accepted even when it is not compiled in; TheDisplay then reports it and falls back
	// to headless.
	if (FindBackend(name) == nullptr && strcmp(name, "x11") != 0)
		return B_BAD_VALUE;
	sChosen = name;
	return B_OK;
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
	if (backend == nullptr)
		fprintf(stderr, "kit: display \"%s\" is not available; using headless\n", name.c_str());
	else
		sDisplay = backend->create();
	// Still nullptr both when the name was unknown and when create returned nothing.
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

}
