#pragma once
// CQvMilestoneBase: a milestone (KDW_MILESTONES, 77) of a release
// (MS_RELEASE_ID), created with its name, due date, release and start
// date. Its dates must lie within the release's (8507, the release asked
// through the owner lookup at every put; a year outside 1900 to 2100 is
// 5100); its name is stored without surrounding white space. It keeps the
// counts of its milestone scope items and KPIs current from their
// notifications, makes new factories of both, and moves its period on
// the server ("RescheduleTimePeriod").
#include <memory>

#include "client/entities/releases/milestones/planning_child.h"

class CQvMilestoneBase final : public CPlanningChildField {
 public:
  CQvMilestoneBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CPlanningChildField(std::move(binding), std::move(link), Rules{u"RELEASES", nullptr, true}) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"MS_RELEASE_ID"); }
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  // Kind 1 (added) and 2 (removed) of "KDW_MILESTONE_SCOPEITEM" or
  // "KDW_KPIS" and a count move the count (never below 0); every event
  // then goes on as for any entity.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

  // The dates stored as VT_R8 values through put_Field, so that the
  // release check runs.
  HRESULT SetDueDate(DATE date);
  HRESULT SetStartDate(DATE date);
  // A new factory of the class owned by this milestone (type code 77).
  HRESULT CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory);
  // Refused for an unposted milestone (6020), for an end not a day after
  // the start (5100) and for dates outside the release (8507); nothing is
  // sent when neither date moves by a day.
  HRESULT RescheduleTimePeriod(DATE newStart, DATE newEnd);

 private:
  // 8507 when the date is not within the release's dates (or the release
  // has none).
  HRESULT CheckWithinRelease(DATE date);
  HRESULT StoreDate(const char16_t* column, DATE date);
};
