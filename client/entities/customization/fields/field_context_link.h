#pragma once
// The fields' view of the customization in the module: the collection the
// section holds, the sibling sections through the section's customization,
// the customization service the service bound the section to, and the
// session's flags, metadata and server through the section's link.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/customization/fields/field_context.h"

namespace qv::customization {

class CCustomization;
class CFieldsSection;

class LinkFieldContext final : public IFieldContext {
 public:
  // The section's collection and link, while the section lives.
  explicit LinkFieldContext(std::weak_ptr<CFieldsSection> section) : section_(std::move(section)) {}

  HRESULT Fields(CComPtr<CCustomizationFields>& fields) override;
  HRESULT AllGroupsMask(CBstr& mask) override;
  HRESULT ResolveGroup(const VARIANT& group, LONG* groupId) override;
  HRESULT GroupList(const CBstr& mask, IList** groups) override;
  HRESULT ExtendedUdfSupport(bool& supported) override;
  bool ExtendedMemoFields() override;
  HRESULT IsTemplateProject(bool& isTemplate) override;
  HRESULT TableProperty(const CBstr& table, std::u16string_view column, CBstr& value) override;
  HRESULT TablesWith(std::u16string_view column, std::vector<CBstr>& tables) override;
  HRESULT CustomizableTables(std::vector<CBstr>& tables) override;
  HRESULT TextSearchSupported(bool& supported) override;
  HRESULT RequirementTypes(std::shared_ptr<IRequirementTypeColumns>& types) override;
  HRESULT Lists(IDispatch** lists) override;
  bool IsEntityTable(const CBstr& table) override;
  void ForgetTable(const CBstr& table) override;
  HRESULT ServerCall(const CBstr& operation, const CBstr& request, CBstr& answer) override;

 private:
  CRemApiLinkXPtr Link() const;
  // The customization that holds the fields (not whichever one the link's
  // project holds now); E_FAIL once it is gone.
  HRESULT Core(std::shared_ptr<CCustomization>& core);

  const std::weak_ptr<CFieldsSection> section_;
};

}  // namespace qv::customization
