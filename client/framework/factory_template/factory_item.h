#pragma once
// The automation objects a factory class hands out for its items until the
// class's entity subsystem brings an item class of its own: the entity
// faces every item has; for a class whose items have a name column,
// IStringRepresentation reading that column; for a class whose lists are
// locked in one request, the entity's part in that lock
// (_IEntitySupportBatchLock).
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/entity_object/entity_batch_lock.h"
#include "client/framework/factory/factory_entity.h"
#include "client/framework/factory_template/factory_class.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"
#include "client/framework/shared_entity_faces/wrapper_extensions.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_faces.h"

inline constexpr CLSID kFactoryItemClsid = qv::GuidFrom("5E0C6B1D-93A4-4F27-8B3E-2C71D9A04E51");
inline constexpr CLSID kNamedFactoryItemClsid = qv::GuidFrom("5E0C6B1D-93A4-4F27-8B3E-2C71D9A04E52");
inline constexpr CLSID kLockingFactoryItemClsid = qv::GuidFrom("5E0C6B1D-93A4-4F27-8B3E-2C71D9A04E53");

class CFactoryItem : public CQvSimpleKeyField<CFactoryItem, CQvBaseField, IGenericEntity, &kFactoryItemClsid> {};

class CLockingFactoryItem
    : public CQvSimpleKeyField<CLockingFactoryItem, CQvBaseField, IGenericEntity, &kLockingFactoryItemClsid>,
      public CEntitySupportBatchLockFace<CLockingFactoryItem> {
  using Base = CQvSimpleKeyField<CLockingFactoryItem, CQvBaseField, IGenericEntity, &kLockingFactoryItemClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CLockingFactoryItem)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE(_IEntitySupportBatchLock)
  QV_INTERFACE_MAP_END()
};

class CNamedFactoryItem
    : public CQvSimpleKeyField<CNamedFactoryItem, CQvBaseField, IGenericEntity, &kNamedFactoryItemClsid>,
      public IDispatchImpl<IStringRepresentation> {
  using Base = CQvSimpleKeyField<CNamedFactoryItem, CQvBaseField, IGenericEntity, &kNamedFactoryItemClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CNamedFactoryItem)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE(IStringRepresentation)
  QV_INTERFACE_MAP_END()

  explicit CNamedFactoryItem(std::u16string_view nameColumn) : nameColumn_(nameColumn) {
    RegisterDualFace(static_cast<IDispatchImpl<IStringRepresentation>*>(this));
  }
  // The text of the class's name column.
  HRESULT ToString(BSTR* pVal) override { return GetTextProperty("get_Name", nameColumn_, pVal); }

 private:
  const CBstr nameColumn_;
};

// The items of the classes whose automation objects carry wrapper
// extensions (wrapper_extension_kinds.h): made for the class's kind when
// the factory attaches the entity, and asked for the interfaces and names
// the item does not have. Base is the item class the row would hand out
// otherwise.
template <class Base>
class CExtensibleFactoryItem : public Base, public CWrapperExtensions<CExtensibleFactoryItem<Base>> {
  using Extensions = CWrapperExtensions<CExtensibleFactoryItem<Base>>;

 public:
  QV_INTERFACE_MAP_BEGIN(CExtensibleFactoryItem)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()

  explicit CExtensibleFactoryItem(LONG kind) : Extensions(*this), kind_(kind) {}
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override {
    const HRESULT hr = Base::AttachEntity(vLink, vEntity);
    if (FAILED(hr)) return hr;
    this->BindWrapperExtensions(this->ServerLink(), kind_, this->InnerEntityRef());
    // Like the extensions' answers, the kind's further step does not
    // change the attach.
    FinishWrapperExtensions(kind_, this->ServerLink());
    return hr;
  }

 protected:
  const std::vector<IDispatch*>* LateFaces() override { return &this->ExtensionDispatches(); }

 private:
  const LONG kind_;
};

// A new automation object of the row's items over the entity and the
// factory's link; a failed creation is returned and *item stays null.
HRESULT CreateFactoryItem(const FactoryClass& row, const CRemApiLinkXPtr& link,
                          const std::shared_ptr<CQvBaseField>& entity, IDispatch** item);
