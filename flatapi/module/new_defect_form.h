#pragma once
// The new-defect form: an outside component that shows its own form for a
// new defect to the host's user. It is made on first use for the server
// version of that moment, handed the session's connection, and kept until
// the session is initialised again or the library is unloaded.
#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::flatapi {

// The component's classes: one for servers from 800 on, one for 720 and
// 750; other versions have none.
inline constexpr GUID kNewDefectFormClass = qv::GuidFrom("61C669C7-EDDD-4277-BF5E-64807CB8DCEF");
inline constexpr GUID kNewDefectFormClassOld = qv::GuidFrom("A21ACFA6-86F4-11D3-927B-00105A73D954");

class NewDefectForm {
 public:
  static NewDefectForm& Instance();

  // The component, null while none is kept.
  CComPtr<IDispatch> Get() const;
  void Keep(IDispatch* form);
  // Let go (outside the lock).
  void Forget();

 private:
  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "flat API new-defect form"};
  CComPtr<IDispatch> form_;
};

}  // namespace qv::flatapi
