/* A shared object that looks like an add-on but exports no NewPlugin. */
extern "C" __attribute__((visibility("default"))) int NewPluginMissing()
{
	return 1;
}
