// The player's records, checked at compile time. CI also builds this file
// for 32-bit x86 (-m32), where the offsets must be exactly those the
// players of that platform use.
#include <stddef.h>

#include <VisualizationPlugin.h>

#define CHECK_OFFSET(type, field, offset32, offset64)                                              \
	static_assert(offsetof(type, field) == (sizeof(void*) == 4 ? (offset32) : (offset64)),         \
		#type "::" #field " is out of place")

CHECK_OFFSET(PluginConstructorStruct, entryCode, 0, 0);
static_assert(sizeof(((PluginConstructorStruct*)0)->entryCode) == 4, "entryCode is 32 bits");

CHECK_OFFSET(VisualizationPluginFields, fName, 0, 0);
CHECK_OFFSET(VisualizationPluginFields, fAbout, 4, 8);
CHECK_OFFSET(VisualizationPluginFields, fHostHandler, 8, 16);
CHECK_OFFSET(VisualizationPluginFields, fHostFlag, 12, 24);
static_assert(sizeof(((VisualizationPluginFields*)0)->fHostFlag) == 1, "fHostFlag is 8 bits");

CHECK_OFFSET(VisAudioInfoStruct, rowCount, 16, 16);
CHECK_OFFSET(VisAudioInfoStruct, spectrumRows, 24, 24);
static_assert(sizeof(((VisAudioInfoStruct*)0)->rowCount) == 4, "rowCount is 32 bits");

CHECK_OFFSET(SongInfoStruct, songText, 0, 0);
static_assert(sizeof(SongInfoStruct) == 144, "SongInfoStruct is 144 bytes");

// The data fields follow the table of virtual operations at the start of
// the object.
static_assert(sizeof(VisualizationPlugin) > sizeof(VisualizationPluginFields),
	"VisualizationPlugin has its table pointer");

int main()
{
	return 0;
}
