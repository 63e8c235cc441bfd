#pragma once
// CQvBaseRelease: a release (RELEASES, 37) in its release folder
// (REL_PARENT_ID), named by REL_NAME (stored without surrounding white
// space), with a start and an end date. A node of the release tree whose
// children are its cycles, listed through the cycle factory the release
// keeps (made on first request) and kept until ClearChildNodes or
// Refresh. A move to another folder needs "ac_move_release" and drops the
// root folder's kept children; a post refuses an end before the start.
//
// The release also keeps its milestone and scope-item counts current from
// its child factories' notifications, and answers its period's figures
// ("GetReleaseMetaData") and moves its period ("RescheduleTimePeriod").
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/libraries/keyed_factory/owner_first_entity.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kReleaseType = 37;

class CQvBaseRelease final : public CQvOwnerFirstChildField {
 public:
  CQvBaseRelease(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvOwnerFirstChildField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"REL_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"REL_NAME"); }
  // The connection's release-folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // The folder's path, "\" and the name; E_FAIL without a folder (an id
  // below 1). A parent loop ends with an error rather than climbing on.
  HRESULT get_Path(BSTR* path, IDispatch* wrapper, const CRemApiLinkXPtr& link) {
    return PathUnderOwner(path, wrapper, link);
  }

  // The kept list of the release's cycles, else listed anew and kept.
  HRESULT GetChildren(IList** children, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;
  void ClearChildNodes();
  // The factory of the release's cycles, made on first request and kept.
  HRESULT GetCycleFactory(IDispatch** factory);
  // A new factory of the class owned by this release.
  HRESULT CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory);

  // Whole days from now to REL_END_DATE.
  HRESULT DaysLeft(LONG* days);
  // "GetReleaseMetaData" and the period's figures, as a new object.
  HRESULT ManagementInfo(IDispatch** info);
  // "RescheduleTimePeriod"; nothing is sent when neither date moves by a
  // day. Refused for an unposted release (6020) and for an end that is
  // not at least a day after the start (5100).
  HRESULT RescheduleTimePeriod(DATE newStart, DATE newEnd);
  // REL_SCOPE_ITEMS_COUNT or REL_MILESTONES_COUNT above 0.
  HRESULT HasCount(const char16_t* column, VARIANT_BOOL* has);

  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  // Child notifications of kind 1 (added) and 2 (removed) whose text is
  // "KDW_SCOPE_ITEM" or "KDW_MILESTONES" and a count move the release's
  // counts (never below 0); every event then goes on as for any entity.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 protected:
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;

 private:
  const CRemApiLinkXPtr link_;
  // Only around taking, keeping or dropping the list and the factory.
  qv::locks::Mutex keptLock_{qv::locks::Rank::kLeaf, "release children"};
  CComPtr<IList> children_;
  CComPtr<IDispatch> cycleFactory_;
};
