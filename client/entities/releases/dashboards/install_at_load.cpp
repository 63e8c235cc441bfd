// Only the module, which takes every object of the client's libraries,
// installs the dashboard factory classes when it is loaded; test programs
// register them themselves.
#include "client/entities/releases/dashboards/dashboard_folder_factory.h"
#include "client/entities/releases/dashboards/dashboard_page_factory.h"
#include "client/entities/releases/dashboards/dashboard_page_item_factory.h"

namespace {

[[gnu::constructor]] void InstallDashboardFactoriesAtLoad() {
  RegisterDashboardFolderFactory();
  RegisterDashboardPageFactory();
  RegisterDashboardPageItemFactory();
}

}  // namespace
