#pragma once
// The forwarding connection: a late-bound object over a real QvConnection
// that answers ProductInfo.NBVersion with the version a test names (or
// fails it) and hands every other member to the real connection. Tests
// install it through the exports that take a host connection, or under
// the connection's class id (ForwardingClass), so that creation by class
// id finds it.
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "platform/automation/dispatch.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"

namespace qv::testing {

// Major and minor; nothing makes the question fail.
using NamedVersion = std::optional<std::pair<long, long>>;

// The members the forwarders of this process were asked for, in order:
// "Name" for a method call or a read, "Name=" for a write, each followed by
// "(first argument)" when that is a text. For the tests that tell which
// member the flat API chose; Clear before the step of interest.
std::vector<std::string> ForwardedMembers();
void ClearForwardedMembers();

// A new forwarder (one reference) over `real`.
IDispatch* NewForwardingConnection(IDispatch* real, NamedVersion version);

// A new, unbound QvConnection of the library at `zeph_client_path`, made
// through its own class object: creation by class id would find the
// forwarder registered in its place.
CComPtr<IDispatch> NewRealConnection(const char* zeph_client_path);

// The class object to register under the connection's class id: each
// creation makes a real connection and a forwarder over it.
class ForwardingClass : public IClassFactory {
 public:
  ForwardingClass(const char* zeph_client_path, NamedVersion version)
      : path_(zeph_client_path), version_(std::move(version)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  const char* path_;
  NamedVersion version_;
};

// "9.1" gives 9 and 1; "fail" (or anything else) nothing.
NamedVersion ParseNamedVersion(const char* text);

}  // namespace qv::testing
