#ifndef TESTS_SUPPORT_XVFB_SERVER_H
#define TESTS_SUPPORT_XVFB_SERVER_H

#include <string>

/* The test process's own X server: an Xvfb that takes no TCP connections and
   does not reset when its last client leaves, on a display number it picks
   itself among the free ones, so that test processes running at once never
   collide. It is started once per process and stopped at exit, after
   everything connected later has let go of it (the kit's display closes its
   connection at exit too); it dies with the process if that ends early. */
class XvfbServer {
public:
	/* Starts the server with one screen of the given size and depth
	   ("1024x768x24"), waits until it answers and points DISPLAY at it, for
	   this process and the programs it starts. Later calls answer as the
	   first did. False, with *error saying why, when no server could be
	   started. */
	static bool Start(const char* screen, std::string* error);
	/* Its display name, ":N". */
	static const std::string& Display();
};

#endif
