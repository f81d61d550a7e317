#ifndef KIT_RENDER_FONT_CACHE_H
#define KIT_RENDER_FONT_CACHE_H

#include <fontconfig/fontconfig.h>

#include <string>

namespace kit {

/* The face text is drawn with by default, as fontconfig chose it. */
struct DefaultFace {
	/* The family asked for that fontconfig matched. */
	std::string family;
	std::string file;
	int faceIndex = 0;
};

/* Reading fontconfig's configuration is most of what a short render spends
   before its first frame, so the default face fontconfig chose is kept in a
   file of the user's cache folder ($XDG_CACHE_HOME, or ~/.cache, under
   zedizazi/), with what the choice depended on: the environment variables
   fontconfig reads, the program's name, and the status (device, inode, size,
   modification time, or absence) of every configuration file and folder it
   read, of the user's configuration places, of every font folder and of the
   face's file. fontconfig notices changes to its fonts by the same folder
   times. */

/* The face kept by StoreCachedDefaultFace, when nothing it depended on has
   changed since; false otherwise, or when there is no such file. */
bool LoadCachedDefaultFace(DefaultFace* face);

/* Keeps the face config chose for LoadCachedDefaultFace. Failures are
   silent: the cache only saves time. */
void StoreCachedDefaultFace(FcConfig* config, const DefaultFace& face);

}

#endif
