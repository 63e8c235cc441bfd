#pragma once
// The surrogate host: a program that serves an in-process class to other
// processes when the class's registration asks for a surrogate (an AppID
// with a DllSurrogate value). It is started as "<host> {clsid} -Embedding",
// loads the class's InprocServer32 library, offers its class object and
// ends once it has served a client and the library's DllCanUnloadNow says
// it may go.
#include <string>
#include <vector>

#include "platform/local_server/local_servers.h"

namespace qv::local_server {

// The host's main: 0 after serving, 2 for a command line without a class,
// 3 for a class that does not ask for a surrogate, 4 when its library
// cannot be loaded or registered. `options` carries the transport.
int RunSurrogate(const std::vector<std::string>& arguments, LocalServerOptions options);

}  // namespace qv::local_server
