#pragma once
// What the project store holds of its customization: the client core's
// customization service, and beside it the faces the field metadata and
// the field value checks find by dynamic_cast. Each question that belongs
// to a section is that section's object's to answer; until the section's
// object brings its answer the question is not implemented (E_NOTIMPL).
#include <memory>

#include "client/core/project/customization_service.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/list_questions.h"
#include "client/framework/field_values/customization_field_values.h"
#include "client/framework/fields/customization_field_rows.h"
#include "platform/com/com_ptr.h"

namespace qv::customization {

class CCustomizationService final : public ICustomizationService,
                                    public ICustomizationFieldRows,
                                    public ICustomizationFieldValues {
 public:
  // Made, its sections made and its first load started.
  static HRESULT Create(const CRemApiLinkXPtr& link, std::shared_ptr<ICustomizationService>& service);
  // The same over a given core (tests).
  static HRESULT Create(std::shared_ptr<CCustomization> core, const CRemApiLinkXPtr& link,
                        std::shared_ptr<CCustomizationService>& service);
  // Waits, bounded, for a background load and cancels it.
  ~CCustomizationService() override;

  const std::shared_ptr<CCustomization>& Core() const { return core_; }

  // ---- ICustomizationService
  HRESULT Initialize(const CRemApiLinkXPtr& link) override;
  HRESULT QueryDispatch(IDispatch** customization) override;
  HRESULT Action(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) override;
  HRESULT User(const CBstr& name, std::shared_ptr<ICustomizationUser>& user) override;
  HRESULT Groups(IList** groups) override;
  HRESULT GroupByName(const CBstr& name, IDispatch** group) override;
  HRESULT GroupById(LONG id, IDispatch** group) override;
  HRESULT GroupId(IDispatch* group, LONG* id) override;
  HRESULT ModuleGroups(LONG moduleId, IList** groups) override;
  HRESULT List(LONG id, IDispatch** list) override;
  HRESULT Permissions(std::shared_ptr<ICustomizationPermissions>& permissions) override;
  HRESULT Subtypes(const CBstr& table, std::shared_ptr<ISubtypeCollection>& subtypes) override;

  // ---- ICustomizationFieldRows
  HRESULT ReadSystemFieldRows(std::vector<std::vector<CBstr>>& rows) override;

  // ---- ICustomizationFieldValues
  HRESULT FindUser(const CBstr& name, CBstr& spelled) override;
  HRESULT GetEntityCustomizationType(LONG entityType, LONG typeId) override;
  HRESULT GetReferenceValue(const CBstr& table, const CBstr& nameColumn, LONG id, VARIANT* value) override;
  HRESULT GetReferenceId(const CBstr& table, const CBstr& nameColumn, const VARIANT& value, LONG* id) override;
  HRESULT GetTableUserLabel(const CBstr& table, CBstr& label) override;
  HRESULT FindTableByUserLabel(const CBstr& label, CBstr& table) override;
  HRESULT FindInList(IDispatch* list, const VARIANT& value) override;

 private:
  HRESULT ListQuestions(std::shared_ptr<CCustomizationSection>& keep, ICustomizationListQuestions*& lists);

  std::shared_ptr<CCustomization> core_;
  CComPtr<IDispatch> object_;
};

// The longest the end of a customization waits for its background load.
inline constexpr DWORD kWorkerStopWaitMs = 20000;

}  // namespace qv::customization
