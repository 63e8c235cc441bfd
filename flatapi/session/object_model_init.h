#pragma once
// ObjectModelInit: the object model's connection created and bound to the
// server, trying the current class, then the two older ones:
//
//   current class  on the host the maker's ini file names ("Zephhost" in
//                  "?qvclientdllcnfg?"), else here: as a local server when
//                  "?zeph_surrogateprocess?" has "Enable" = "1", else in
//                  process or as a local server; InitConnectionEx unless
//                  bound; the version read from the connection
//   7.6 class      remotely when a host is named, else here; the same
//                  binding; version 750
//   7.2 class      always here; InitConnection with two empty texts;
//                  version 720
//
// Each failure adds "Qv8.0: ", "Qv7.6: " or "Qv7.2: " and its message to
// the last error (the later ones after two line breaks), so that a class
// that succeeds later leaves the earlier reasons for the host to read.
// When none succeeds the last error becomes the three lines that tell the
// user to install the connectivity add-in, two line breaks and the three
// reasons. A remote activation fails at
// once here (no remote server can be reached), so a named host costs no
// wait.
#include <string>
#include <string_view>

namespace qv::flatapi {

// 0 with the connection held and the server version set (also when a
// connection is held already: the host's stays); 1 when every class failed.
int ObjectModelInit(std::string_view server);

// The three lines of a failed initialisation, translated, joined by CR LF.
std::string AddInHintText();

}  // namespace qv::flatapi
