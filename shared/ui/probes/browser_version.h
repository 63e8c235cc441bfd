#pragma once
// The major version of the installed web browser control, as its registry
// value "Version" under HKEY_LOCAL_MACHINE "Software\Microsoft\Internet
// Explorer" gives it: the number before the first ".". Read once per
// process and then kept; a missing value gives -1 and is not kept, so the
// next call reads again. A value without a "." or with other characters
// than digits before it raises std::invalid_argument, and nothing is kept.
namespace qv::ui {

int BrowserMajorVersion();
// The same for code that must go on whatever the registry holds: a value
// that cannot be read as a version counts as none (-1).
int BrowserMajorVersionOrNone();

// Forgets the kept version, so that tests start from an unread one.
void ResetBrowserMajorVersionForTesting();

}  // namespace qv::ui
