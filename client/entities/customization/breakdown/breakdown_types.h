#pragma once
// The "BreakdownTypes" section: every breakdown type of the project in
// load and insertion order, its commit text (the change records of the
// new, changed and deleted ones, in order), and its collections: the
// customization's own, and one KPI type's, which lists the breakdown types
// of that KPI type and adds new ones to the customization's own list.
//
// Each row's KPI type is the KPITypes section's object of the row's
// KPIBT_KPIT_ID, asked of the customization late bound (its KPITypes'
// KPITypeByID); a row whose KPI type cannot be found is skipped.
//
// The list is guarded by the section's lock, held only while it is read or
// changed.
#include <memory>
#include <mutex>
#include <vector>

#include "client/entities/customization/breakdown/breakdown_type.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/service_slot.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::customization {

class BreakdownList {
 public:
  void Clear();
  void Append(CComPtr<ICustomizationBreakdownType> item);
  std::vector<CComPtr<ICustomizationBreakdownType>> All() const;
  const std::shared_ptr<ServiceSlot>& Service() const { return service_; }

 private:
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kCustomizationSection, "customization breakdown types"};
  std::vector<CComPtr<ICustomizationBreakdownType>> items_;
  const std::shared_ptr<ServiceSlot> service_ = std::make_shared<ServiceSlot>();
};

class CCustomizationBreakdownTypes final : public CCustomizationSection, public IServiceBound {
 public:
  CCustomizationBreakdownTypes();

  // A text without a record is 9203; a DATA without a header leaves the
  // section as it was.
  HRESULT LoadFromSection(const CBstr& text) override;
  HRESULT QueryDispatch(IDispatch** object) override;
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  void BindService(std::weak_ptr<ICustomizationService> service) override;

  // The collection of one KPI type's breakdown types (what the KPI type
  // object hands out as its own).
  HRESULT KPITypeCollection(IDispatch* kpiType, IDispatch** collection);
  const std::shared_ptr<BreakdownList>& List() const { return list_; }

 protected:
  void Clear() override;
  HRESULT LoadRows(SectionData& data) override;

 private:
  // The KPITypes section's object of an ID.
  HRESULT FindKPIType(LONG id, CComPtr<IDispatch>& kpiType);

  const std::shared_ptr<BreakdownList> list_ = std::make_shared<BreakdownList>();
};

// Registers the section's maker.
void InstallBreakdownTypesSection();

}  // namespace qv::customization
