#ifndef _KIT_CONTROL_H
#define _KIT_CONTROL_H

/* Both halves of the kit's control calls, for code not yet moved to the one
   it needs: KitHost.h for hosts, KitTesting.h for tests. Not installed. */
#include <KitHost.h>

#include "../testing/KitTesting.h"

#endif
