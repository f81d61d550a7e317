#ifndef ZEDIZAZI_XVFB_SERVER_H
#define ZEDIZAZI_XVFB_SERVER_H

#include <sys/types.h>

#include <string>

// A virtual X server of the test process's own, on a display number the
// server picks itself (so that tests running at once never collide),
// 1024 x 768 at 24 bits. It is started once and ends with the process, after
// everything that still talks to it at exit (the kit's display closes its
// connection then). Start sets DISPLAY for this process and the programs it
// starts. The server does not reset when its last client leaves, so that a
// test can connect at any moment.
class XvfbServer {
public:
	// False, with *error saying why, when no server could be started.
	static bool Start(std::string* error);
	static const std::string& Display();
};

#endif
