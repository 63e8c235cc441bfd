#pragma once
// The entities of content definitions (CONTENT_DEFINITIONS, owned by a
// scope item or the project, their owner's table in COD_PARENT_TYPE),
// content roots (CONTENT_ROOTS, children of a definition through
// CRT_CONTENT_ID) and content parts (CONTENT_PARTS, held by a definition
// or a library, the holder's table in CP_HOLDER_TYPE).
//
// A posted definition or part keeps its owner columns read-only (11112);
// a change of a posted definition needs the right to manage content, and
// one of a posted part a holder that may hold parts (1300). These checks
// run before the entity's lock is taken: the right is asked of the
// project's customization.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/dependent_entity.h"

// A definition or part whose owner's table is the factory's for a new row
// and the row's owner-type column once posted.
class CContentHeldField : public CQvBaseDependentField {
 public:
  // factoryOwnerTable: the table of the factory's owner; empty for none.
  CContentHeldField(std::shared_ptr<CItemBinding> binding, CBstr factoryOwnerTable, const char16_t* ownerTypeColumn)
      : CQvBaseDependentField(std::move(binding)),
        factoryOwnerTable_(std::move(factoryOwnerTable)),
        ownerTypeColumn_(ownerTypeColumn) {}

  bool GetOwnerTypeColumn(CBstr& column) override;
  bool GetOwnerTable(CBstr& table) override;

 protected:
  // The owner's table as the row now holds it (the factory's for a new
  // row not stored yet).
  HRESULT HolderTable(CBstr& table);

 private:
  const CBstr factoryOwnerTable_;
  const char16_t* const ownerTypeColumn_;
};

class CQvBaseContentDefinition final : public CContentHeldField {
 public:
  CQvBaseContentDefinition(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr factoryOwnerTable)
      : CContentHeldField(std::move(binding), std::move(factoryOwnerTable), u"COD_PARENT_TYPE"),
        link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"COD_PARENT_ID"); }
  // None: a definition is created with its owner alone.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

 private:
  const CRemApiLinkXPtr link_;
};

class CQvBaseContentRoot final : public CQvBaseDependentField {
 public:
  // The owner's table is always a content definition's.
  CQvBaseContentRoot(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr, CBstr)
      : CQvBaseDependentField(std::move(binding), true) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"CRT_CONTENT_ID"); }
  bool GetOwnerTypeValue(CBstr& table) override;
  // Exactly the root entity's id and type.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
};

class CQvBaseContentPart final : public CContentHeldField {
 public:
  CQvBaseContentPart(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr, CBstr factoryOwnerTable)
      : CContentHeldField(std::move(binding), std::move(factoryOwnerTable), u"CP_HOLDER_TYPE") {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"CP_HOLDER_ID"); }
  // Exactly the name and the entity type.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
};
