#pragma once
// IQvCallAttention: what a sink of a server link may say about itself.
// While a call runs, a sink can hear the waiting caller's progress
// estimates and the server's progress packets; for that the request runs on
// the link's thread and the caller waits beside it, which costs two
// hand-overs between threads per call. A sink that has nobody to pass those
// reports to says so, and when every sink of the link does, the waiting
// caller runs the request itself. Such a sink still hears a call's start
// and end, and the request's reports if it takes them, all on the caller's
// thread.
//
// A sink without this interface is taken to follow every call; so is one
// whose answer fails. The answer is asked for anew at each call.
#include "platform/automation/unknown.h"

struct IQvCallAttention : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("327CD7A0-1AC0-46DA-9209-E099830ABCBD");
  // S_OK while the sink wants to hear calls as they run; S_FALSE while it
  // only needs their start and end.
  virtual HRESULT FollowsRunningCalls() = 0;

 protected:
  ~IQvCallAttention() = default;
};
