#ifndef KIT_RENDER_FONT_CACHE_H
#define KIT_RENDER_FONT_CACHE_H

#include <fontconfig/fontconfig.h>

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace kit {

/* The face text is drawn with by default, as fontconfig chose it. */
struct DefaultFace {
	/* The family asked for that fontconfig matched. */
	std::string family;
	std::string file;
	int faceIndex = 0;
};

/* The characters a face has, as fontconfig lists them: 256-character
   pages, each a bitmap, ordered by their first character. The kit's own
   copy, so that nothing of fontconfig's is kept after start-up. */
class Coverage {
public:
	Coverage() = default;
	explicit Coverage(const FcCharSet* charset);

	bool Has(uint32 codePoint) const;

	/* The pages as text of one line, and back; Decode is false for text that
	   Encode did not make. */
	std::string Encode() const;
	static bool Decode(const std::string& text, Coverage* coverage);

private:
	struct Page {
		uint32 base;
		uint32 bits[FC_CHARSET_MAP_SIZE];
	};
	std::vector<Page> fPages;
};

/* A face fontconfig sorts after the default one for the default family,
   drawn from for the characters the default face lacks. */
struct FallbackFace {
	std::string file;
	int faceIndex = 0;
	Coverage coverage;
};

/* Reading fontconfig's configuration is most of what a short render spends
   before its first frame, so the default face fontconfig chose is kept in a
   file of the user's cache folder ($XDG_CACHE_HOME, or ~/.cache, under
   zedizazi/), with what the choice depended on: the environment variables
   fontconfig reads, the program's name, and the status (device, inode, size,
   modification time, or absence) of every configuration file and folder it
   read, of the user's configuration places, of every font folder and of the
   faces' files. fontconfig notices changes to its fonts by the same folder
   times. The fallback faces are kept after it, read only when a character
   needs them. */

/* The default face kept by StoreCachedFaces, when nothing it depended on has
   changed since, and the undecoded text of the fallback faces kept with it
   (for DecodeCachedFallbacks); false otherwise, or when there is no such
   file. */
bool LoadCachedDefaultFace(DefaultFace* face, std::string* fallbacks);

/* The fallback faces from the text LoadCachedDefaultFace gave (none for
   empty text); false when the text is not what StoreCachedFaces wrote. */
bool DecodeCachedFallbacks(const std::string& text, std::vector<FallbackFace>* fallbacks);

/* Keeps the faces config chose for LoadCachedDefaultFace. Failures are
   silent: the cache only saves time. */
void StoreCachedFaces(
	FcConfig* config, const DefaultFace& face, const std::vector<FallbackFace>& fallbacks);

}

#endif
