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

/* Bins in every spectrum row: bin b of row r is spectrumRows[r * 76 + b]. */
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
