// Only the module, which takes every object of the client's libraries,
// installs the report managers when it is loaded; test programs install
// them themselves.
#include "client/entities/releases/excel_reports/install.h"

namespace {

[[gnu::constructor]] void InstallExcelReportManagersAtLoad() { InstallExcelReportManagers(); }

}  // namespace
