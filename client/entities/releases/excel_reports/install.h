#pragma once
// Installs the connection's creators of the two report managers
// ("CExcelReportManager", "CBusinessViewsExcelReportManager"), each given a
// copy of the connection's link; RemoveExcelReportManagers takes them away
// again (the getters then fail with REGDB_E_CLASSNOTREG).
void InstallExcelReportManagers();
void RemoveExcelReportManagers();
