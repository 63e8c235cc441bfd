#pragma once
// What the children-lists building asks of a factory class, answered by the
// factory template: factories bound to a parent, their lists, the grouping
// manager and the owner-id column are the template's own.
#include <string>
#include <vector>

#include "client/framework/children_lists/child_list_factory.h"

class CFactoryTemplateCore;

class CTemplateChildLists final : public IChildListFactory {
 public:
  explicit CTemplateChildLists(CFactoryTemplateCore& factory) : factory_(factory) {}

  HRESULT CreateFactoryForParent(IUnknown* parent, IDispatch** factory) override;
  // Made by the factory bound to the parent, through its one list maker,
  // so that it is a list of that factory like any other and resolves its
  // keys through it; `owner` must be such a factory (else E_NOINTERFACE).
  HRESULT CreateChildList(IDispatch* owner, const CBstr& filterText, const std::vector<VARIANT>& keys,
                          const std::vector<bool>& inFilter, bool hierarchical, IList** list) override;
  HRESULT CreateGroupingManager(IGroupingManager** manager) override;
  std::u16string OwnerIdFieldName() override;

 private:
  CFactoryTemplateCore& factory_;
};
