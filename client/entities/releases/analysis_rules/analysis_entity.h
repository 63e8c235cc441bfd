#pragma once
// CAnalysisEntity<Base>: what the entities of the analysis area's trees
// share (analysis item folders and items, dashboard folders and pages):
// the link their checks ask through, the scope they keep between posts, the
// values a new one takes from the folder it is made under, the factories
// it owns, and the related entities its post answer names
// (related_on_post.h).
#include <atomic>
#include <initializer_list>
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/releases/analysis_rules/parent_segment.h"
#include "client/entities/releases/analysis_rules/related_on_post.h"
#include "client/entities/releases/analysis_rules/value_change.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/key_entities/owned_entity.h"
#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"

namespace analysis {

// The columns of an entity's place: its folder, its segment and its scope.
struct PlaceColumns {
  const char16_t* parent;
  const char16_t* segment;
  const char16_t* isPublic;
};

// A flag's text: "Y" or "y" first.
inline bool TextIsYes(const CBstr& text) {
  return !text.IsEmpty() && (text.View().front() == u'Y' || text.View().front() == u'y');
}

template <class Base>
class CAnalysisEntity : public CRelatedOnPost<Base> {
 public:
  CAnalysisEntity(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, LONG typeCode, Tree tree,
                  PlaceColumns place)
      : CRelatedOnPost<Base>(link, std::move(binding)), link_(std::move(link)), tree_(tree), place_(place),
        typeCode_(typeCode) {}

  CBstr GetOwnerIdColumn() override { return CBstr(place_.parent); }
  // The connection's folder factory of the entity's tree.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    CComPtr<IDispatch> object;
    const HRESULT hr = FolderFactoryOf(link, tree_, &object);
    if (FAILED(hr)) return hr;
    if (!object) return E_POINTER;
    return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
  }

  // A new entity made under a folder takes that folder's id, and the id and
  // public flag of its segment; nothing once it is posted.
  HRESULT TakeCreationValues(const NewEntityValues& values) {
    if (!IsNew()) return S_OK;
    HRESULT hr = this->StoreOwnerColumn(CBstr(place_.parent), CBstr(values.parentId));
    if (FAILED(hr) || !values.hasSegment) return hr;
    if (FAILED(hr = this->StoreOwnerColumn(CBstr(place_.segment), CBstr(values.segmentId)))) return hr;
    // A private segment's entities are private; a public one's public.
    return this->StoreOwnerColumn(CBstr(place_.isPublic), CBstr(values.segmentPublic ? u"Y" : u"N"));
  }
  // A new factory of the class owned by the entity.
  HRESULT NewOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    return CreateFactoryOwnedBy(*this, typeCode_, factoryClass, link_, factory);
  }

 protected:
  // New factories of the classes, owned by the entity, in that order.
  HRESULT OwnedFactories(std::initializer_list<const char16_t*> classes,
                         std::vector<CComPtr<IBaseFactory>>& factories) {
    factories.clear();
    for (const char16_t* factoryClass : classes) {
      CComPtr<IDispatch> made;
      HRESULT hr = NewOwnedFactory(factoryClass, &made);
      if (FAILED(hr)) return hr;
      if (!made) return E_POINTER;
      CComPtr<IBaseFactory> factory;
      if (FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
      factories.push_back(factory);
    }
    return S_OK;
  }
  bool IsNew() {
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    this->get_Virtual(&isVirtual);
    return isVirtual != VARIANT_FALSE;
  }
  // Whether a put changes a field of a posted entity (a new one's puts are
  // not checked): only a change is checked, as only a change is stored.
  HRESULT PostedChange(const CBstr& name, const VARIANT& value, bool& changes) {
    changes = false;
    if (IsNew()) return S_OK;
    CBstr current;
    const HRESULT hr = this->GetFieldString(name, current);
    if (FAILED(hr)) return hr;
    const FieldKind kind = name.EqualsNoCase(place_.isPublic) ? FieldKind::kFlag
                           : name.EqualsNoCase(place_.parent) ? FieldKind::kNumber
                                                              : FieldKind::kText;
    changes = PutChanges(current, value, kind);
    return S_OK;
  }
  // The check of a change of a posted entity's field to the value.
  virtual HRESULT CheckFieldChange(const CBstr& name, const VARIANT& value) = 0;
  // The check of a posted entity's change, then the put of any entity.
  HRESULT CheckedPut(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
    bool changes = false;
    HRESULT hr = PostedChange(name, value, changes);
    if (FAILED(hr)) return hr;
    if (changes && FAILED(hr = CheckFieldChange(name, value))) return hr;
    return CRelatedOnPost<Base>::put_Field(name, value, wrapper, origin);
  }
  // The scope a move (a change of the parent column) or a change of the
  // public column gives the entity; rescoped is false for any other
  // column. A move to no folder keeps the scope the entity's field holds;
  // the scope on the server is kept for the checks that follow.
  HRESULT ScopeAfter(const CBstr& name, const VARIANT& value, bool& rescoped, bool& newPublic) {
    rescoped = false;
    newPublic = false;
    HRESULT hr = S_OK;
    if (name.EqualsNoCase(place_.parent)) {
      rescoped = true;
      LONG parentId = 0;
      if (!AsLong(value, parentId)) return E_INVALIDARG;
      if (parentId >= 1) return FolderIsPublic(link_, parentId, tree_, newPublic);
      CBstr text;
      if (FAILED(hr = this->GetFieldString(CBstr(place_.isPublic), text))) return hr;
      newPublic = TextIsYes(text);
      return S_OK;
    }
    if (!name.EqualsNoCase(place_.isPublic)) return S_OK;
    rescoped = true;
    bool ignored = false;
    if (FAILED(hr = CurrentScope(ignored, true))) return hr;
    newPublic = IsYes(value);
    return S_OK;
  }
  // The entity's scope on the server: the flag kept since the last post,
  // else the public column read (and kept when keep is set).
  HRESULT CurrentScope(bool& isPublic, bool keep) {
    const int known = publicFlag_.load();
    if (known != 2) {
      isPublic = known == 1;
      return S_OK;
    }
    CBstr text;
    const HRESULT hr = this->GetFieldString(CBstr(place_.isPublic), text);
    if (FAILED(hr)) return hr;
    isPublic = TextIsYes(text);
    if (keep) publicFlag_.store(isPublic ? 1 : 0);
    return S_OK;
  }

  // The scope is read afresh after a post, then the entities the post
  // changed are brought in line.
  HRESULT OnPostedUnlocked(HRESULT result) override {
    if (SUCCEEDED(result)) publicFlag_.store(2);
    return CRelatedOnPost<Base>::OnPostedUnlocked(result);
  }

  const CRemApiLinkXPtr link_;
  const Tree tree_;
  const PlaceColumns place_;

 private:
  const LONG typeCode_;
  // 0 private, 1 public, 2 not read since the last post.
  std::atomic<int> publicFlag_{2};
};

}  // namespace analysis
