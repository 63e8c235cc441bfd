#pragma once
// CQvBaseBaseline: a named capture of a library's content (BASELINES, 51),
// owned by the library of BL_LIB_ID and named by BL_NAME. The server
// captures it on request, at once or as a server task; BL_CAPTURE_STATE
// (QvAPI_BASELINE_CAPTURING_STATE) follows the capture after a Refresh.
// The baseline keeps the factory of its roots once made.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/child_entity.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kBaselineType = 51;

class CQvBaseBaseline final : public CQvBaseChildField {
 public:
  CQvBaseBaseline(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseChildField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"BL_LIB_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"BL_NAME"); }
  // The connection's library factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;

  // "CaptureBaseline" of this baseline, waiting for the server (within the
  // transport's time-out for one call). Needs "ac_capture_baseline" unless
  // the user is a system user or of the first group: 8012 otherwise, and
  // nothing is sent.
  HRESULT Capture();
  // The same capture run as a server task: its TASK_ID.
  HRESULT CaptureAsync(LONG* taskId);
  // The factory of the baseline's roots, bound to it: made on the first
  // call and kept with the baseline; a failure keeps nothing.
  HRESULT GetBaselineRootFactory(IDispatch** factory);

 private:
  HRESULT CheckCapturePermission();
  // The request of a capture, sent; the answer's text.
  HRESULT SendCapture(bool asynchronous, CBstr& answer);

  const CRemApiLinkXPtr link_;
  // Guards roots_ only; the factory is made and bound without it, since
  // binding takes the factory's lock.
  qv::locks::Mutex rootsLock_{qv::locks::Rank::kLeaf, "baseline roots factory"};
  CComPtr<IDispatch> roots_;
};
