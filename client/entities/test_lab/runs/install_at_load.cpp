// Only the module, which takes every object of the client's libraries,
// installs the run factory when it is loaded; test programs install it
// themselves.
#include "client/entities/test_lab/runs/run_factory.h"

namespace {

[[gnu::constructor]] void InstallRunsAtLoad() { RegisterRunFactory(); }

}  // namespace
