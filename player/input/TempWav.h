#ifndef ZEDIZAZI_TEMP_WAV_H
#define ZEDIZAZI_TEMP_WAV_H

#include <SupportDefs.h>

#include <string>

#include <Interrupts.h>

class AudioSource;

/* A song written out as a WAV file in the temporary folder ($TMPDIR, else
   /tmp), for a program that needs it as a file (the video encoder, for the
   sound track of the demo tune). The file is removed with the object, and by
   a signal that ends the render (see Interrupts.h). */
class TempWav {
public:
	TempWav() = default;
	~TempWav();
	TempWav(const TempWav&) = delete;
	TempWav& operator=(const TempWav&) = delete;

	// Writes `frameCount` frames of `source` from frame `startFrame` (all
	// of it to its end for a negative count), 16-bit, and puts the source
	// back at its start. B_OK, or an error with ErrorMessage() saying why.
	status_t Write(AudioSource* source, int64 startFrame = 0, int64 frameCount = -1);
	void Remove();

	const std::string& Path() const { return fPath; }

	const std::string& ErrorMessage() const { return fError; }

private:
	std::string fPath;
	CleanupEntry fCleanup;
	std::string fError;
};

#endif
