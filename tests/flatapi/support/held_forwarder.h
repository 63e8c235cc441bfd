#pragma once
// What the flat API's gateway tests share beside the forwarding
// connection: a forwarder over the real connection held as the session's
// connection, with the version it names, and a caller's text buffer.
#include <cstring>
#include <string>
#include <utility>

#include "flatapi/state/process_state.h"
#include "flatapi/state/server_version.h"
#include "platform/com/com_ptr.h"
#include "tests/flatapi/support/forwarding_connection.h"

namespace qv::testing {

// The session holds a forwarder over `real` that names the version.
inline void HoldForwarder(IDispatch* real, long major, long minor) {
  CComPtr<IDispatch> forwarder;
  forwarder.Attach(NewForwardingConnection(real, std::make_pair(major, minor)));
  qv::flatapi::ProcessState::Instance().HoldConnection(forwarder.get());
  qv::flatapi::ProcessState::Instance().SetServerVersion(qv::flatapi::ReadServerVersion(forwarder.get()));
}

// A caller's 1023-byte buffer, filled so that an untouched one shows.
struct CallerBuffer {
  char text[1023];
  CallerBuffer() {
    std::memset(text, 'x', sizeof text);
    text[1022] = '\0';
  }
  operator char*() { return text; }
  std::string str() const { return text; }
  bool Untouched() const { return str() == std::string(1022, 'x'); }
};

}  // namespace qv::testing
