// A library that stands for the DTM library's file: the DTM object takes its
// folder (settings, language file) from the folder of its module, so a test
// copies this library into a folder of its own, loads it and hands an
// address inside it to the DTM object as the module handle.
extern "C" __attribute__((visibility("default"))) int Kr70CoreImplModuleAnchor()
{
    return 1;
}
