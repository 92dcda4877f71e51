// LeakSanitizer's suppressions for the programs that host the plug-in, read by the sanitizer's
// runtime at exit (a build without it never calls this).
//
// The copy of lilv inside JUCE's LV2 hosting keeps two kinds of block past the end of its world:
// the plug-in classes it loads and the option strings it copies. Both belong to the host side
// of these tests, never to the plug-in, which links no lilv; every other leak still fails.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:lilv_plugin_class_new\n"
           "leak:lilv_world_set_option\n";
}
