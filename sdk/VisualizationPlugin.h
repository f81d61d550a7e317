#ifndef _VISUALIZATION_PLUGIN_H
#define _VISUALIZATION_PLUGIN_H

/* The contract between a media player and its visualization add-ons.

   The player loads an add-on with dlopen, calls its one exported function
   NewPlugin (C linkage) and then drives the returned object through the
   virtual operations of VisualizationPlugin: Init once, Render per analysed
   audio frame, SongInfo per song, Cleanup at the end, then the destructor.

   Layout. The records are laid out for 32-bit x86 (32-bit pointers, 4-byte
   alignment of 64-bit integers) with the offsets written beside each field,
   and keep the same fields in the same order with natural alignment on
   x86-64, where PluginConstructorStruct, VisAudioInfoStruct and
   SongInfoStruct have the same offsets too. The plug-in's own data fields sit
   in VisualizationPluginFields at offsets 0, 4, 8 and 12 (x86-64: 0, 8, 16,
   24). The C++ ABI of today's compilers puts a class's table of virtual
   operations at the very start of the object, so that record follows it:
   a host finds the fields one pointer into the object. */

#include <SupportDefs.h>

class BHandler;
class BView;

/* Handed to NewPlugin. An add-on stores 1 in entryCode; the rest is the
   player's. */
struct PluginConstructorStruct {
	int32 entryCode;     /* 0 */
	int32 playerVersion; /* 4: the player's interface version (1) */
	int32 reserved[2];   /* 8 */
};

/* Passed to Render for every analysed frame. */
struct VisAudioInfoStruct {
	bigtime_t timestamp; /* 0: media time of the frame, in microseconds */
	int32 sampleRate;    /* 8: of the audio, in hertz */
	int32 channelCount;  /* 12 */
	int32 rowCount;      /* 16: spectrum rows in this frame, one per channel */
	int32 binCount;      /* 20: bins per row; always VIS_SPECTRUM_BINS */
	uint8* spectrumRows; /* 24: rowCount rows of binCount bytes, back to back */
};

/* Bins in every spectrum row: bin b of row r is spectrumRows[r * 76 + b].

   What a bin holds: the level of the sound in a band of frequencies, in
   decibels relative to a full-scale sine, as a byte: 255 for a sine of
   amplitude 1 (or louder), 0 for 70 dB below that (or quieter), linear in
   decibels between (about 3.6 a dB). The level is the power within the band,
   so that
   - a tone shows its own level, wherever it lies in the band;
   - noise shows the power in the band, as a fractional-octave analyzer does:
	 pink noise (equal power per octave) stands level over bins 0 to 59,
	 white noise (equal power per hertz) rises by 3 dB an octave;
   - silence is 0 in every bin.
   Bins 0 to 59 are twenty triples: bins 3i, 3i + 1 and 3i + 2 all hold the
   level of one band from 40 * 400^(i / 20) Hz to 40 * 400^((i + 1) / 20) Hz,
   about 0.43 of an octave, 40 Hz to 16 kHz in all. The three are equal so
   that a bar drawn as the mean of its three bins shows the band's level:
   were each bin a third of the band, a tone would light one bin of three and
   its bar would show a third of its height. Bins 60 to 75 each hold the level
   of their own band, from 16 kHz to the Nyquist frequency in sixteen steps
   even on a logarithmic scale. A band that starts at or above the Nyquist
   frequency holds 0.

   Bands below 325 Hz (bins 0 to 20) are measured over about 0.24 s, finely
   enough that a tone in one lights no band two triples away above a quarter
   of its own height; the others over about 46 ms. Both are centred on the
   frame's media time, at every sample rate, where the host knows the sound
   ahead (a file); a host showing live sound, which it cannot know ahead,
   ends both at the frame's media time instead. */
#define VIS_SPECTRUM_BINS 76

/* Passed to SongInfo whenever the song changes; 144 bytes. songText is the
   song's name in UTF-8, zero-terminated. */
struct SongInfoStruct {
	char songText[128]; /* 0 */
	int32 trackNumber;  /* 128: counted from 1; 0 when unknown */
	int32 trackCount;   /* 132: 0 when unknown */
	bigtime_t duration; /* 136: in microseconds; 0 when unknown */
};

/* Passed to Draw; an add-on that draws into the player's own view does it
   there. */
struct VisGUIInfoStruct {
	BView* view;  /* 0 */
	float left;   /* 4 */
	float top;    /* 8 */
	float right;  /* 12 */
	float bottom; /* 16 */
};

/* The plug-in's data fields, set by the add-on at construction. */
struct VisualizationPluginFields {
	const char* fName;      /* 0: the add-on's name; constant text */
	const char* fAbout;     /* 4: a line about it; constant text */
	BHandler* fHostHandler; /* 8: where the add-on posts its messages;
							   the player stores it after NewPlugin */
	uint8 fHostFlag;        /* 12: the player's own; add-ons clear it */
};

/* The close notice an add-on posts when the user closes its window: this
   command code with the plug-in in the pointer field "Object". */
#define VIS_CLOSE_NOTICE 904

/* The virtual operations stand in this order, the order of the table a host
   calls through; keep it. */
class VisualizationPlugin : public VisualizationPluginFields {
public:
	VisualizationPlugin()
	{
		fName = NULL;
		fAbout = NULL;
		fHostHandler = NULL;
		fHostFlag = 0;
	}

	virtual ~VisualizationPlugin() {}
	virtual bool Init() = 0;
	virtual void Cleanup() = 0;
	virtual bool About(bool parentWindow) = 0;
	virtual bool Prefs(bool parentWindow) = 0;
	virtual uint32 GetFlags() = 0;
	virtual void SongInfo(const SongInfoStruct* info) = 0;
	virtual bool Render(const VisAudioInfoStruct* info) = 0;
	virtual bool Draw(VisGUIInfoStruct* info)
	{
		(void)info;
		return false;
	}
};

/* The add-on's entry point, exported under exactly this name. */
extern "C" {
typedef VisualizationPlugin* (*NewPluginFunc)(PluginConstructorStruct* info);
}

#define VIS_ENTRY_POINT "NewPlugin"

#endif
