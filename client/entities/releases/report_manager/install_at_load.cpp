// Only the module, which takes every object of the client's libraries,
// installs the report manager when it is loaded; test programs install it
// themselves.
#include "client/entities/releases/report_manager/install.h"

namespace {

[[gnu::constructor]] void InstallReportManagerAtLoad() { InstallReportManager(); }

}  // namespace
