#pragma once
// CFolderFactory<IFactory, Entity, Item, Columns>: what the test-plan and
// test-lab folder factories share. Their items are a tree entity class
// (fetched and posted through the simple-key requests) wrapped in an
// automation class of their own; their filters are hierarchy filters; they
// answer ISupportHierarchicalFilter; and their removal names whether the
// removed folders' items go with them (Columns::kRemovalFlag: "TESTS" or
// "TESTSETS", "Y" or "N"), as the removal member last chosen says.
//
// Columns gives kIdColumn (the folder's key column), kCrossFilter (the
// filter of the items a folder holds) and kRemovalFlag.
#include <memory>
#include <new>
#include <type_traits>

#include "client/core/records/frec.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/factory_overrides/setup_entity.h"
#include "client/framework/factory_overrides/simple_key_delete.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/simple_key_item.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/idl/filter.h"
#include "client/idl/test_folders.h"
#include "platform/com/com_ptr.h"

// The automation faces take their arguments as the interfaces declare
// them, beside the factory base's C++ forms of the same names; hiding
// those is intended, as in the template.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
template <class IFactory, class Entity, class Item, class Columns>
class CFolderFactory : public CQvBaseFactory<IFactory>, public IDispatchImpl<ISupportHierarchicalFilter> {
 public:
  using Base = CQvBaseFactory<IFactory>;
  using OwnFace = IFactory;

  // The class's own face, IBaseFactoryEx it is built on and the filtered
  // children's face, ahead of the template's map.
  IUnknown* OwnFaceFor(REFIID iid) {
    if (iid == IFactory::kIid || iid == IBaseFactoryEx::kIid) {
      return static_cast<IFactory*>(static_cast<IDispatchImpl<IFactory>*>(this));
    }
    if (iid == ISupportHierarchicalFilter::kIid) {
      return static_cast<ISupportHierarchicalFilter*>(static_cast<IDispatchImpl<ISupportHierarchicalFilter>*>(this));
    }
    return nullptr;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    if (riid == IBaseFactoryEx::kIid || riid == ISupportHierarchicalFilter::kIid) return S_OK;
    return Base::InterfaceSupportsErrorInfo(riid);
  }

  // ---- IBaseFactory: removal deletes the folders' items with them.
  HRESULT RemoveItem(VARIANT ItemKey) override { return RemoveWith(ItemKey, true); }

  // ---- ISupportHierarchicalFilter
  // The factory's own hierarchy filter keeping the hierarchy, the folder's
  // key column set to FatherID and, when a filter of the held items is
  // given, its text as the cross filter; the filter's list. The conditions
  // stay on that filter, which is new for each call.
  HRESULT GetFilteredChildren(LONG FatherID, IDispatch* Filter, IList** pList) override {
    const CLogRecord trace = WrapperTrace("GetFilteredChildren", this);
    if (!pList) return E_POINTER;
    *pList = nullptr;
    try {
      HRESULT hr = S_OK;
      BSTR itemsFilter = nullptr;
      if (Filter) {
        CComPtr<IQvFilter> given;
        if (FAILED(hr = Filter->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&given)))) return hr;
        if (FAILED(hr = given->get__Text(&itemsFilter))) return hr;
      }
      const CBstr itemsText(itemsFilter);
      SysFreeString(itemsFilter);
      CComPtr<IDispatch> made;
      if (FAILED(hr = this->NewFilter(&made))) return hr;
      CComPtr<IHierarchyFilter> filter;
      if (FAILED(hr = made->QueryInterface(IHierarchyFilter::kIid, reinterpret_cast<void**>(&filter)))) return hr;
      if (FAILED(hr = filter->put_KeepHierarchical(VARIANT_TRUE))) return hr;
      if (Filter) {
        BSTR cross = SysAllocString(Columns::kCrossFilter);
        BSTR text = itemsText.AllocSysString();
        // A cross filter the items' table does not take leaves the folders
        // unrestricted; the list below still answers.
        (void)filter->SetXFilter(cross, VARIANT_TRUE, text);
        SysFreeString(cross);
        SysFreeString(text);
      }
      BSTR column = SysAllocString(Columns::kIdColumn);
      BSTR father = CBstr(FatherID).AllocSysString();
      hr = filter->put_Filter(column, father);
      SysFreeString(column);
      SysFreeString(father);
      if (FAILED(hr)) return hr;
      return filter->NewList(pList);
    } catch (...) {
      return this->FailCaught();
    }
  }

 protected:
  explicit CFolderFactory(const FactoryClass& row) : Base(row) {
    this->RegisterDualFace(static_cast<IDispatchImpl<ISupportHierarchicalFilter>*>(this));
  }

  // The removal under way deletes the removed folders' items (true) or
  // leaves them to the server to move to the unattached folder.
  HRESULT RemoveWith(const VARIANT& key, bool deleteItems) {
    const CLogRecord trace = WrapperTrace("RemoveItem", this);
    {
      const typename Base::ScopedLock guard(this);
      deleteItems_ = deleteItems;
    }
    return this->RemoveItemBody(key);
  }

  // Folders hand out hierarchy filters.
  bool IsHierarchical() const override { return true; }

  // TABLE_NAME, IDS and the removal flag, by "DeleteSimpleKeyEntity".
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) override {
    bool deleteItems = true;
    {
      const typename Base::ScopedLock guard(this);
      deleteItems = deleteItems_;
    }
    CFrec sent;
    sent.Add(u"TABLE_NAME", this->TableName());
    sent.Add(u"IDS", ids);
    sent.Add(Columns::kRemovalFlag, deleteItems ? u"Y" : u"N");
    CBstr text;
    const HRESULT hr = CallGenericRecord(*this, CBstr(u"DeleteSimpleKeyEntity"), sent, text);
    if (FAILED(hr)) return hr;
    request = CFrec();
    request.SetText(text);
    request.ReadRecord();
    return S_OK;
  }

  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override {
    return MakeSimpleKeyItemEntity(*this, this->ItemBinding(), bindings_, item,
                                   [&](const std::shared_ptr<CItemBinding>& binding) {
                                     return std::make_shared<Entity>(binding, this->Link());
                                   });
  }
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT&, const CRemApiLinkXPtr& link) override {
    return SetupEntity(*this, item, link);
  }
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override {
    return WrapItemAs<Item>(*this, entity, item);
  }

 private:
  CSimpleKeyBindings bindings_;
  // The last removal member's choice; guarded by the factory's lock.
  bool deleteItems_ = true;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Makes the class's objects in place of the template's for the row of its
// name (SetFactoryObjectMaker); a null maker gives the row back.
template <class Factory>
void InstallFolderFactory(std::u16string_view className, bool install) {
  if (const FactoryClass* row = FindFactoryClass(className)) {
    if (!install) {
      SetFactoryObjectMaker(*row, nullptr);
      return;
    }
    SetFactoryObjectMaker(*row, [](const FactoryClass& made, IUnknown** factory) {
      return MakeFactoryObject<CFactoryObject<typename Factory::OwnFace, Factory>>(made, factory);
    });
  }
}
