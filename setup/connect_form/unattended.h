#pragma once
// A silent run is unattended: it must install on a machine that has no
// display at all (a service account, a remote shell, the run-once start),
// where no windowing platform of the UI toolkit can connect and making the
// application would end the program before it installed anything.
namespace qv::setup {

// Before the application is made: a silent run where nothing names a
// display or a platform gets the offscreen platform for this process.
void ChooseUnattendedPlatform(bool silent);

// After it is made: where the installation's messages go. A silent run on
// the offscreen platform writes them to standard error, since a box there
// would wait for an answer nobody can give; any other run shows them in
// boxes (ShowMessagesInBoxes).
void RouteInstallMessages(bool silent);

// Writes every message to standard error, one line each.
void WriteMessagesToStandardError();

}  // namespace qv::setup
