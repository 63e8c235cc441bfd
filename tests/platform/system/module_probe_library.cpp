// A shared library whose only job is to be found by the module-path tests.
extern "C" __attribute__((visibility("default"))) int QvModuleProbe() { return 1; }
