#pragma once
// CBaseERIFactory<IFactory>: the factory of the items an owner asset of any
// type holds (asset relations, user assets, asset repository items). It is
// bound to its owner by a table name and an id (IBaseERIInternal; -1 and
// empty: bound to none, as the connection's factory is), and
//  - lists by TABLE_NAME, OWNER_ID (only when bound to an id),
//    FATHER_ID_TYPE (only when bound to a table) and the owner key's
//    BASELINE_ID or VERSION_NUMBER;
//  - makes a new item only from a null key, only when bound, and only for
//    a user who may modify the owner's table (a user asset's own owner's
//    table when the owner is a user asset); the new item takes the owner's
//    id and table.
// A factory made for an owner through the owned-child road (a type code
// and a key) takes the owner's table from the type code.
//
// Lock: the owner binding is kept under the factory's lock.
#include <memory>

#include "client/core/records/frec.h"
#include "client/entities/libraries/assets/eri_entity.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/assets.h"
#include "client/idl/user_assets.h"

// The owner id a key names: its number when it is one, else the id of the
// key text (or of a plain decimal text); -1 for none.
LONG OwnerIdOfKey(const VARIANT& key);

// The members the classes share, apart from their faces.
class CERIFactoryCore {
 public:
  LONG OwnerId() const { return ownerId_; }
  const CBstr& OwnerType() const { return ownerType_; }

 protected:
  LONG ownerId_ = -1;
  CBstr ownerType_;
  // InitializeForOwner named the table; the next binding keeps it.
  bool typeGiven_ = false;
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
template <class IFactory>
class CBaseERIFactory : public CQvBaseFactory<IFactory>, public CERIFactoryCore, public IBaseERIInternal {
 public:
  using Base = CQvBaseFactory<IFactory>;
  using OwnFace = IFactory;
  using Base::InitializeFactory;

  IUnknown* OwnFaceFor(REFIID iid) {
    if (iid == IFactory::kIid || iid == IBaseFactoryEx::kIid) {
      return static_cast<IFactory*>(static_cast<IDispatchImpl<IFactory>*>(this));
    }
    if (iid == IBaseERIInternal::kIid) return static_cast<IBaseERIInternal*>(this);
    return nullptr;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IBaseFactoryEx::kIid ? S_OK : Base::InterfaceSupportsErrorInfo(riid);
  }

  // ---- IBaseERIInternal ---------------------------------------------------
  HRESULT get_OwnerId(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    const typename Base::ScopedLock guard(this);
    *pVal = ownerId_;
    return S_OK;
  }
  HRESULT put_OwnerId(LONG newVal) override {
    const typename Base::ScopedLock guard(this);
    ownerId_ = newVal;
    return S_OK;
  }
  HRESULT get_OwnerType(BSTR* pVal) override {
    if (!pVal) return E_POINTER;
    const typename Base::ScopedLock guard(this);
    *pVal = ownerType_.AllocSysString();
    return S_OK;
  }
  HRESULT put_OwnerType(BSTR newVal) override {
    const typename Base::ScopedLock guard(this);
    ownerType_ = CBstr(newVal, true);
    return S_OK;
  }

  // Binds the factory to an owner asset: its table, the id of its key (a
  // number or a key text), then the factory's own binding to the project.
  HRESULT InitializeForOwner(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsNew, const CBstr& ownerType,
                             const CRemApiLinkXPtr& link) {
    const typename Base::ScopedLock guard(this);
    ownerType_ = ownerType;
    typeGiven_ = true;
    return InitializeFactory(ownerTypeCode, ownerKey, ownerIsNew, link);
  }
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override {
    {
      const typename Base::ScopedLock guard(this);
      ownerId_ = OwnerIdOfKey(ownerKey);
      if (!typeGiven_) ownerType_ = TableOfType(ownerTypeCode);
      typeGiven_ = false;
    }
    return Base::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
  }

  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

 protected:
  explicit CBaseERIFactory(const FactoryClass& row) : Base(row) {}

  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  // The table of a registered type; empty for none.
  static CBstr TableOfType(LONG typeCode);
  HRESULT AddItemChecked(const VARIANT& data, IDispatch** item);

  CSimpleKeyBindings bindings_;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
// The factory of user assets. Its field list also names
// UAS_VC_VERSION_NUMBER, as a virtual field: never asked for in a list
// and never posted, it is the version an answer may carry.
class CUserAssetFactory : public CBaseERIFactory<IUserAssetFactory> {
 public:
  HRESULT FillQvFields() override;

 protected:
  using CBaseERIFactory::CBaseERIFactory;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// The factory of asset repository items.
using CAssetRepositoryItemFactory = CBaseERIFactory<IAssetRepositoryItemFactory>;

// Makes the three classes' objects in place of the template's (the
// relation factory's own class in asset_relation_factory.h);
// Unregister gives their rows back.
void RegisterAssetFactories();
void UnregisterAssetFactories();
