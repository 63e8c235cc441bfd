#pragma once
// Installs the connection's creator of the report manager
// ("CReportManager"), given the connection and a copy of its link;
// RemoveReportManager takes it away again (ReportManager then fails with
// REGDB_E_CLASSNOTREG).
void InstallReportManager();
void RemoveReportManager();
