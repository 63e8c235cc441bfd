#pragma once
// The requirement's coverage questions (req_parts.h IReqCoveragePart):
// its covering tests, the removal of tests from its coverage, its coverage
// status counts, and the covering tests and configurations of a
// requirement filter narrowed to it or its sub-tree.

// Installs the part; Uninstall takes it away again.
void InstallReqCoverageQueries();
void UninstallReqCoverageQueries();
