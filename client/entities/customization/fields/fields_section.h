#pragma once
// The Fields section of the customization: loads the collection from the
// section text, hands it to clients, answers whether a field changed and
// gives the commit the rows of the changed fields. Beside the section
// base it gives the field metadata its rows (ICustomizationFieldRows).
#include <atomic>
#include <memory>

#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/fields/customization_fields.h"
#include "client/entities/customization/fields/field_context.h"
#include "client/entities/customization/service_slot.h"
#include "client/framework/fields/customization_field_rows.h"

namespace qv::customization {

class CFieldsSection final : public CCustomizationSection, public ICustomizationFieldRows, public IServiceBound {
 public:
  // Over the module's context (through the section's link).
  static std::shared_ptr<CFieldsSection> Make();
  // Over a given context (tests).
  static std::shared_ptr<CFieldsSection> Make(std::shared_ptr<IFieldContext> context);

  CComPtr<CCustomizationFields> Collection() const { return collection_; }

  HRESULT QueryDispatch(IDispatch** object) override;
  // The rows of the changed fields; empty when none changed.
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT ReadSystemFieldRows(std::vector<std::vector<CBstr>>& rows) override;
  // The project's customization service as the service tells it, so that
  // the fields reach it without the project map: the commit reads the
  // fields under the customization's lock, which the map's comes before.
  void BindService(std::weak_ptr<ICustomizationService> service) override;
  // The service bound; S_FALSE and null when none was ever bound (a
  // section made outside a service), 5010 once it is gone.
  HRESULT BoundService(std::shared_ptr<ICustomizationService>& service) const;

  CFieldsSection();

 protected:
  void Clear() override;
  HRESULT LoadRows(SectionData& data) override;

 private:
  CComPtr<CCustomizationFields> collection_;
  ServiceSlot service_;
  std::atomic<bool> serviceBound_{false};
};

// Registers the section's maker.
void InstallFieldsSection();

}  // namespace qv::customization
