#pragma once
// CAnalysisFactory<IFactory, Entity, Item>: what the factories of the
// analysis area's trees share (analysis item folders and items, dashboard
// folders and pages): the connection's factory has no parent folder, a
// folder's own has that folder; a new entity made by a folder's factory
// takes the folder's id and its segment's id and public flag; the tree's
// root is the root folder of the parent folder's segment.
#include "client/core/records/frec.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/analysis_rules/parent_segment.h"
#include "client/framework/factory_overrides/setup_entity.h"

namespace analysis {

template <class IFactory, class Entity, class Item, Tree kTree>
class CAnalysisFactory : public CKeyedFactory<IFactory, Entity, Item> {
  using Base = CKeyedFactory<IFactory, Entity, Item>;

 protected:
  using Base::Base;

  // The parent folder's id; -1 for none.
  LONG ParentId() {
    CBstr owner;
    if (FAILED(this->GetOwnerKeyText(owner)) || owner.IsEmpty()) return -1;
    const LONG id = CExtensibleID::GetIdFromText(owner);
    return id < 1 ? -1 : id;
  }

  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override {
    const typename Base::ScopedLock guard(this);
    HRESULT hr = SetupEntity(*this, item, link);
    if (FAILED(hr) || key.vt != VT_NULL) return hr;
    auto* entity = dynamic_cast<Entity*>(&item);
    if (!entity) return E_UNEXPECTED;
    NewEntityValues values;
    if (FAILED(hr = NewEntityValuesOf(link, ParentId(), values, kTree))) return hr;
    return entity->TakeCreationValues(values);
  }
  // Adding needs no table grant: the entity's own "add" check runs when it
  // is posted.
  HRESULT CheckCanAddItem() override { return S_OK; }

  // The entities of the factory's table that the answer to the server
  // question lists, as a list of the factory; an empty list, and nothing
  // sent, when there is nothing to ask. Under the factory's lock: whatever
  // the request needed of other factories is asked before.
  HRESULT AnsweredList(const char16_t* operation, const CFrec& request, bool ask, IList** list) {
    const typename Base::ScopedLock guard(this);
    FetchListParams found{CBstr(), CBstr()};
    if (ask) {
      CBstr answer;
      HRESULT hr = this->CallGeneric(CBstr(operation), request, answer);
      if (FAILED(hr)) return hr;
      CFillFieldsParams fill(found, answer);
      if (FAILED(hr = this->ReadListAnswer(fill))) return hr;
    }
    return this->MakeList(CBstr(), &found, list);
  }

  // The root folder of the parent folder's segment; 6001 for a factory
  // without a parent folder.
  HRESULT TreeRoot(IDispatch** root) {
    if (!root) return E_POINTER;
    *root = nullptr;
    const LONG parent = ParentId();
    if (parent < 1) return this->Fail(6001, u"The specified method is disabled for current type.");
    return TreeRootOf(this->Link(), parent, kTree, root);
  }
  HRESULT TreeRootId(LONG* id) {
    if (!id) return E_POINTER;
    *id = 0;
    CComPtr<IDispatch> root;
    const HRESULT hr = TreeRoot(&root);
    if (FAILED(hr)) return hr;
    return IdOf(root.get(), *id);
  }
};

}  // namespace analysis
