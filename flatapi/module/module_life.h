#pragma once
// The library's start and end. Start runs from the load-time constructor;
// end runs when the library unloads (or the process ends), before the
// process state it empties is itself destroyed.
namespace qv::flatapi {

// Idempotent: the first call starts the library.
void StartLibrary();

}  // namespace qv::flatapi
