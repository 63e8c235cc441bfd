/*
 * Registers, under two class names, the functions that make the report managers, and clears them
 * again under the same names.
 */
#include "client/entities/releases/excel_reports/install.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/entities/releases/excel_reports/business_views_manager.h"
#include "client/entities/releases/excel_reports/excel_report_manager.h"

void InstallExcelReportManagers() {
  // The lambda captures nothing and takes the link from its arguments at call time, so one
  // registration can serve different connections.
  RegisterConnectionObjectCreator(u"CExcelReportManager", [](const CConnectionObjectArgs& args, IDispatch** object) {
    return CExcelReportManager::Create(args.link, object);
  });
  RegisterConnectionObjectCreator(u"CBusinessViewsExcelReportManager",
                                  [](const CConnectionObjectArgs& args, IDispatch** object) {
                                    return CBusinessViewsExcelReportManager::Create(args.link, object);
                                  });
}

void RemoveExcelReportManagers() {
  // An empty creator is registered under the installed name; the spelling must match.
  RegisterConnectionObjectCreator(u"CExcelReportManager", {});
  RegisterConnectionObjectCreator(u"CBusinessViewsExcelReportManager", {});
}
