/*
 * Gives the player its way in: an unmangled function that returns a new plug-in object.
 */
#include <VisualizationPlugin.h>

#include "AnalyzerPlugin.h"

/* The add-on's one exported function. */
extern "C" __attribute__((visibility("default"))) VisualizationPlugin* NewPlugin(
	PluginConstructorStruct* info)
{
	if (info != NULL)
		info->entryCode = 1;
	return new AnalyzerPlugin(info);
}
