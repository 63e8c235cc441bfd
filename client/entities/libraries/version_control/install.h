#pragma once
// Installs the version control of entities into the framework's seams: the
// service behind every entity's version-control object, the maker of its
// version-data object and the maker of a test's version-control object.
// The module installs them when it loads; test programs call these.
void InstallVersionControl();
void RemoveVersionControl();
