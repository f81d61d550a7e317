// A host built only from what `cmake --install` put in a prefix, through
// pkg-config: it loads the installed add-on from the add-on folder and runs
// it through a few frames on the headless display.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <KitHost.h>
#include <VisualizationPlugin.h>

int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: InstalledHost ADDON\n");
		return 2;
	}
	kit::SetDisplay("headless");
	void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
	if (library == NULL) {
		fprintf(stderr, "InstalledHost: %s\n", dlerror());
		return 1;
	}
	NewPluginFunc newPlugin = (NewPluginFunc)dlsym(library, VIS_ENTRY_POINT);
	if (newPlugin == NULL)
		return 1;
	PluginConstructorStruct info = {};
	VisualizationPlugin* plugin = newPlugin(&info);
	if (info.entryCode != 1 || strcmp(plugin->fName, "Diduvuda Vezizuda") != 0 || !plugin->Init())
		return 1;
	uint8 rows[VIS_SPECTRUM_BINS];
	memset(rows, 200, sizeof(rows));
	VisAudioInfoStruct frame = {};
	frame.rowCount = 1;
	frame.spectrumRows = rows;
	for (int i = 0; i < 10; i++) {
		if (!plugin->Render(&frame))
			return 1;
	}
	plugin->Cleanup();
	delete plugin;
	dlclose(library);
	printf("InstalledHost: ok\n");
	return 0;
}
