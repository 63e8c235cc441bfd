// libqvclient.so's load-time start; its end is the start's own static
// (module_life.cpp), destroyed when the library unloads.
#include "flatapi/module/module_life.h"

namespace {

__attribute__((constructor)) void LoadQvClient() { qv::flatapi::StartLibrary(); }

}  // namespace
