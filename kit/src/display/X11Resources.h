#ifndef KIT_DISPLAY_X11_RESOURCES_H
#define KIT_DISPLAY_X11_RESOURCES_H

#include <SupportDefs.h>

/* What the X11 display reads from the server's resource database (the root window's
   RESOURCE_MANAGER text, as xrdb loads it). A pure function of the text: no Xlib header. */
namespace kit {

/* The dots per inch at which a screen counts as dense: its windows are shown twice as large. */
const double kDenseDpi = 144;

/* The scale windows are shown at on a screen whose resources are given (NULL: none): 2 when
   Xft.dpi is kDenseDpi or more, else 1 (also when it is missing or not a number). */
int32 ScaleForResources(const char* resources);

} // namespace kit

#endif
