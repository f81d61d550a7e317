// Read by the leak checker of sanitized builds. The decoding library does
// not free the Vorbis decoder's set-up when it rejects a damaged Ogg file
// (a truncated Vorbis file in AudioFileTest); that leak is its own.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:vorbis_info_init\n";
}
