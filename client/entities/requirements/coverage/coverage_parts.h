#pragma once
// What the coverage rows bring to the entities that cover or are covered:
// a test's and a test instance's cover of a requirement and their coverage
// factory, a requirement's covers and its coverage factory. Each entity
// makes its coverage factory once and hands out the same one afterwards.
// A requirement also gets its coverage questions (req_coverage_queries.h).

// Installs the coverage factories' makers and the three parts; Uninstall
// takes them away again.
void InstallRequirementCoverage();
void UninstallRequirementCoverage();
