#pragma once
// The server link's interfaces across processes: the generated proxies of
// IQvServerApi to IQvServerApi4 and of the link's callback interfaces, with
// the descriptors through which the side that owns an object calls it.
// Both ends of an out-of-process link carry them: the client calls the
// link through them and serves its progress sink, the link's local server
// serves the link and calls the sinks back.
namespace qv::transport {

// True when they are registered for this module's remoting runtime. A
// module that calls this links them in; nothing else names them.
bool LinkInterfacesCross();

}  // namespace qv::transport
