#pragma once
// Starting a local server program and waiting for it to register its class.
//
// The program is run directly (no shell, no search of PATH), with standard
// input and output on /dev/null, standard error kept, no other descriptor
// of this process except the report pipe, which it finds through
// QV_COM_READY_FD: its class publisher writes a line "{clsid}" there for
// every class it offers. A watcher thread reads the pipe and the program's
// end and turns them into events, so that the wait itself runs on the
// process-wide clock (a FakeClock drives its time-out in tests).
#include <string>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/local_server/server_command.h"

namespace qv::local_server {

// S_OK once the program registered `clsid`; CO_E_SERVER_EXEC_FAILURE when
// it cannot be started, ends first, or has not registered within
// `limit_ms`. A program whose start failed in any way is stopped.
HRESULT StartServerAndWait(const ServerCommand& command, REFCLSID clsid, DWORD limit_ms);

}  // namespace qv::local_server
