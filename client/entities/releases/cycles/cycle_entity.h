#pragma once
// CQvBaseCycle: a cycle (RELEASE_CYCLES, 38) of its release
// (RCYC_PARENT_ID), named by RCYC_NAME (stored without surrounding white
// space), with a start and an end date that must lie within the
// release's: a date put is checked against the release at once (8507), a
// post checks the order of the cycle's dates and both against the
// release (5100). A leaf of the release tree. It answers its period's
// figures ("GetCycleMetaData") and is made into a test-set folder
// ("ConvertEntityToTestSet").
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/libraries/keyed_factory/owner_first_entity.h"

inline constexpr LONG kCycleType = 38;

class CQvBaseCycle final : public CQvOwnerFirstChildField {
 public:
  CQvBaseCycle(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvOwnerFirstChildField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"RCYC_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"RCYC_NAME"); }
  // The connection's release factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // The release's path, "\" and the name; E_FAIL without a release.
  HRESULT get_Path(BSTR* path, IDispatch* wrapper, const CRemApiLinkXPtr& link) {
    return PathUnderOwner(path, wrapper, link);
  }

  // Days left of the cycle: its duration before it starts, else the days
  // from now to its end + 1.
  HRESULT DaysLeft(LONG* days);
  HRESULT ManagementInfo(IDispatch** info);
  HRESULT ConvertToTestSet(LONG fatherId, const CBstr& name, const CBstr& testFilter, const CBstr& groupBy,
                           LONG* folderId);

  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

 protected:
  // The date checks of a post, which read the release: before the lock.
  HRESULT PreparePostUnlocked() override;

 private:
  // The release's start and end (VT_EMPTY when not set).
  HRESULT ReleaseDates(VARIANT* start, VARIANT* end);
  HRESULT CheckDateInRelease(const VARIANT& value);

  const CRemApiLinkXPtr link_;
};
