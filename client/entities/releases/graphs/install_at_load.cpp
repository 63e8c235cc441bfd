// Only the module, which takes every object of the client's libraries,
// installs the connection's graph builder when it is loaded; test programs
// install it themselves.
#include "client/entities/releases/graphs/graph_builder.h"

namespace {

[[gnu::constructor]] void InstallGraphBuilderAtLoad() { InstallGraphBuilder(); }

}  // namespace
