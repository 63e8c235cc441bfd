#pragma once
// A public entity key (PUBLIC_ENTITY_KEYS, 91): a key record kept for an
// analysis item (58) or a dashboard page (60), its owner by PEK_OWNER_ID
// and the owner's table in PEK_OWNER_TYPE. The server writes the user
// name and the key; the client sets only the resource type. The key's
// text is never put into a trace record: the automation members trace
// their names alone.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/key_entities/dependent_entity.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/analysis.h"

class CQvPublicEntityKeyBase final : public CQvBaseDependentField {
 public:
  // factoryOwnerTable: the table of the factory's owner; empty for none.
  CQvPublicEntityKeyBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr, CBstr factoryOwnerTable)
      : CQvBaseDependentField(std::move(binding)), factoryOwnerTable_(std::move(factoryOwnerTable)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"PEK_OWNER_ID"); }
  bool GetOwnerTypeColumn(CBstr& column) override;
  bool GetOwnerTable(CBstr& table) override;
  // PEK_RESOURCE_TYPE.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  using CQvBaseDependentField::InitDefaultSubtype;
  // A factory of no owner (-1) gives a new key no owner columns.
  HRESULT InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) override;

 private:
  const CBstr factoryOwnerTable_;
};

inline constexpr CLSID kPublicEntityKeyClsid = EntityClasses::PublicEntityKey.clsid;

class CPublicEntityKey
    : public CQvDependentField<CPublicEntityKey, CQvPublicEntityKeyBase, IPublicEntityKey, &kPublicEntityKeyClsid> {
 public:
  using Base = CQvDependentField<CPublicEntityKey, CQvPublicEntityKeyBase, IPublicEntityKey, &kPublicEntityKeyClsid>;

  QV_INTERFACE_MAP_BEGIN(CPublicEntityKey)
    QV_INTERFACE_AS(IBaseField, IPublicEntityKey)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE(IPublicEntityKey)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IPublicEntityKey)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_OwnerId(LONG* pVal) override { return GetNumberProperty("get_OwnerId", CBstr(u"PEK_OWNER_ID"), pVal); }
  HRESULT get_OwnerType(BSTR* pVal) override {
    return GetTextProperty("get_OwnerType", CBstr(u"PEK_OWNER_TYPE"), pVal);
  }
  HRESULT get_UserName(BSTR* pVal) override {
    return GetTextProperty("get_UserName", CBstr(u"PEK_USER_NAME"), pVal);
  }
  HRESULT get_Key(BSTR* pVal) override { return GetTextProperty("get_Key", CBstr(u"PEK_KEY"), pVal); }
  HRESULT get_ResourceType(BSTR* pVal) override {
    return GetTextProperty("get_ResourceType", CBstr(u"PEK_RESOURCE_TYPE"), pVal);
  }
  HRESULT put_ResourceType(BSTR newVal) override {
    return PutTextProperty("put_ResourceType", CBstr(u"PEK_RESOURCE_TYPE"), newVal);
  }
};
