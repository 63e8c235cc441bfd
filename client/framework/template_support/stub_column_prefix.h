#pragma once
// The column prefix of an extension-defined entity type. The fixed entity
// classes know theirs ("TS", "RQ", "CO", "RSC", "BPMM") and hand it to the
// entity's version operations; the stub entities that serve the types
// extensions define cannot, so they ask the extension attached to their
// entity through IStubColumnPrefix, which no class of this library
// implements. Without such an extension versioning is not available on the
// type: the stubs' version members answer E_NOTIMPL.
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"

// Answered by an extension object aggregated into a stub's entity. Not part
// of the type library.
struct IStubColumnPrefix : public IUnknown {
  static constexpr IID kIid = qv::GuidFrom("D7BA542C-DE45-4AF2-97D7-26A81ADABEAF");

  virtual HRESULT GetColumnPrefix(BSTR* prefix) = 0;
};

// The prefix the entity's extension answers; entity: the field services
// face of the stub's entity (IQvBaseFieldServices), through which its
// extensions answer. E_NOTIMPL without an entity or without an extension
// that answers IStubColumnPrefix; otherwise the extension's code. prefix
// becomes the answer only when it succeeded with a text; an empty answer
// leaves prefix as it was.
HRESULT GetStubColumnPrefix(IUnknown* entity, CBstr& prefix);

// A stub's version member (get_VersionData, get_VC, get_VersionNumber):
// the prefix first, whose failure is the member's result before anything
// else is done; then the member's trace record and the entity's version
// operation called with the prefix.
template <class VersionOperation>
HRESULT StubVersionMember(const char* member, const void* object, IUnknown* entity,
                          VersionOperation operation) {
  CBstr prefix;
  const HRESULT hr = GetStubColumnPrefix(entity, prefix);
  if (FAILED(hr)) return hr;
  const CLogRecord trace(member, true, true, true, object, g_pLogMQ);
  return operation(prefix);
}
