// The parts a component's post drives, reached through their automation
// faces: facets and relations as the items of their factories, version
// control through the component's own version objects.
#include "client/entities/business_components/components/component_post_parts.h"

#include <mutex>

#include "client/core/link/server_call_text.h"
#include "client/entities/business_components/components/component_dispatch.h"
#include "client/entities/business_components/components/component_entity.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"
#include "client/idl/versions.h"
#include "platform/locks/ranked.h"

using namespace component_dispatch;

namespace {

// One facet or relation, driven by name through IDispatch: its columns are the Field property
// indexed by column name. PutText changes a single column, and callers follow it with Post.
class DispatchPart final : public IComponentPart {
 public:
  explicit DispatchPart(CComPtr<IDispatch> item) : item_(std::move(item)) {}
  HRESULT GetText(const CBstr& column, CBstr& value) override {
    value = CBstr();
    VARIANT name = Text(column);
    VARIANT read;
    VariantInit(&read);
    // The array holds a plain copy of the variant and shares its string, so only name is cleared;
    // clearing both would free the string twice.
    const VARIANT index[] = {name};
    const HRESULT hr = qv::com::GetProperty(item_.get(), u"Field", &read, index);
    VariantClear(&name);
    // On failure value stays empty, so callers must look at the result to tell a failed read from
    // an empty column.
    if (SUCCEEDED(hr)) value = CBstr(read);
    VariantClear(&read);
    return hr;
  }
  HRESULT PutText(const CBstr& column, const CBstr& value) override {
    VARIANT name = Text(column);
    VARIANT text = Text(value);
    const VARIANT index[] = {name};
    const HRESULT hr = qv::com::PutProperty(item_.get(), u"Field", text, index);
    VariantClear(&name);
    VariantClear(&text);
    return hr;
  }
  HRESULT Post() override {
    VARIANT ignored;
    VariantInit(&ignored);
    const HRESULT hr = qv::com::CallMethod(item_.get(), u"Post", {}, &ignored);
    VariantClear(&ignored);
    return hr;
  }

 private:
  const CComPtr<IDispatch> item_;
};

// Wraps each item of an automation list, whose indexes start at 1. Items are appended, so the
// callers clear the vector first; when one item fails, those before it remain in the vector.
HRESULT PartsOfList(IDispatch* list, ComponentPartList& items) {
  const LONG count = CountOf(list);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IDispatch> item;
    const HRESULT hr = ItemAt(list, i, item);
    if (FAILED(hr)) return hr;
    items.push_back(std::make_shared<DispatchPart>(std::move(item)));
  }
  return S_OK;
}

// Finds and makes parts through a factory's automation object. ListWhere sets one condition on a
// filter, while ListOfFilter passes a whole filter text to NewList, which is how the three
// conditions of a template relation travel together.
class DispatchPartFactory final : public IComponentPartFactory {
 public:
  explicit DispatchPartFactory(CComPtr<IDispatch> factory) : factory_(std::move(factory)) {}
  HRESULT ListWhere(const CBstr& column, const CBstr& value, ComponentPartList& items) override {
    items.clear();
    CComPtr<IDispatch> list;
    const HRESULT hr = FilteredList(
        factory_.get(), [&](IDispatch* filter) { return PutCondition(filter, column, value); }, list);
    return FAILED(hr) ? hr : PartsOfList(list.get(), items);
  }
  HRESULT ListOfFilter(const CBstr& filterText, ComponentPartList& items) override {
    items.clear();
    VARIANT text = Text(filterText);
    VARIANT value;
    VariantInit(&value);
    const VARIANT args[] = {text};
    CComPtr<IDispatch> list;
    const HRESULT hr = ObjectOf(qv::com::CallMethod(factory_.get(), u"NewList", args, &value), value, list);
    VariantClear(&text);
    return FAILED(hr) ? hr : PartsOfList(list.get(), items);
  }
  HRESULT AddNew(std::shared_ptr<IComponentPart>& item) override {
    item.reset();
    VARIANT value;
    VariantInit(&value);
    // The item is asked for with a null argument, so its columns are filled afterwards by PutText
    // and then posted.
    const VARIANT args[] = {Null()};
    CComPtr<IDispatch> made;
    const HRESULT hr = ObjectOf(qv::com::CallMethod(factory_.get(), u"AddItem", args, &value), value, made);
    if (FAILED(hr)) return hr;
    item = std::make_shared<DispatchPart>(std::move(made));
    return S_OK;
  }

 private:
  const CComPtr<IDispatch> factory_;
};

// The same prefix that CQvBaseComponent::StoragePaths passes when it asks for version data.
constexpr char16_t kColumnPrefix[] = u"CO";

// Version control of one component. An empty control_ means that it is not in use, and the actions
// then return E_UNEXPECTED, so callers ask InUse first. data_ can be empty even when control_ is
// set, so the two reads check it for themselves.
class ComponentVersions final : public IComponentVersions {
 public:
  ComponentVersions(CComPtr<IVersionControl> control, CComPtr<IVersionData> data)
      : control_(std::move(control)), data_(std::move(data)) {}
  bool InUse() override { return control_.get() != nullptr; }
  HRESULT IsCheckedOut(bool& checkedOut) override {
    checkedOut = false;
    if (!data_) return E_UNEXPECTED;
    VARIANT_BOOL out = VARIANT_FALSE;
    const HRESULT hr = data_->get_IsCheckedOut(&out);
    // VARIANT_TRUE is -1, so the value is compared with VARIANT_FALSE rather than with true.
    checkedOut = out != VARIANT_FALSE;
    return hr;
  }
  HRESULT CheckInComment(CBstr& comment) override {
    comment = CBstr();
    if (!data_) return E_UNEXPECTED;
    BSTR text = nullptr;
    const HRESULT hr = data_->get_CheckInComment(&text);
    comment = CBstr(text);
    // The getter hands over the string, so it is freed here once comment has been made from it;
    // freeing a null string does nothing.
    SysFreeString(text);
    return hr;
  }
  HRESULT CheckOut(const CBstr& comment) override {
    return control_ ? control_->CheckOut(qv::core::InText(comment)) : E_UNEXPECTED;
  }
  HRESULT CheckIn(const CBstr& comment) override {
    return control_ ? control_->CheckIn(qv::core::InText(comment)) : E_UNEXPECTED;
  }
  HRESULT CheckInAndOverrideLastVersion(const CBstr& comment) override {
    return control_ ? control_->CheckInAndOverrideLastVersion(qv::core::InText(comment)) : E_UNEXPECTED;
  }
  HRESULT UndoCheckout() override { return control_ ? control_->UndoCheckout() : E_UNEXPECTED; }

 private:
  const CComPtr<IVersionControl> control_;
  const CComPtr<IVersionData> data_;
};

// The parts used unless others are set: each method wraps automation objects obtained from the
// component, from the asset service or from the caller.
class AutomationParts final : public IComponentPostParts {
 public:
  HRESULT Facets(CQvBaseComponent&, IDispatch* facetFactory,
                 std::shared_ptr<IComponentPartFactory>& facets) override {
    if (!facetFactory) return E_POINTER;
    // The facet factory is borrowed from the caller, so the smart pointer adds a reference of its
    // own for as long as the wrapper lives.
    facets = std::make_shared<DispatchPartFactory>(CComPtr<IDispatch>(facetFactory));
    return S_OK;
  }
  HRESULT Relations(CQvBaseComponent& component, IDispatch* wrapper,
                    std::shared_ptr<IComponentPartFactory>& relations) override {
    const std::shared_ptr<IEntityAssetService> assets = EntityAssetService();
    // A missing asset service is an error here, unlike missing application areas, which
    // EnsureTemplateRelation treats as nothing to do.
    if (!assets) return REGDB_E_CLASSNOTREG;
    CComPtr<IDispatch> factory;
    const HRESULT hr = assets->RelationFactory(component, wrapper, component.Link(), &factory);
    if (FAILED(hr)) return hr;
    if (!factory) return E_FAIL;
    relations = std::make_shared<DispatchPartFactory>(std::move(factory));
    return S_OK;
  }
  HRESULT Versions(CQvBaseComponent& component, std::shared_ptr<IComponentVersions>& versions) override {
    // The version calls take the component as a shared pointer, so one without a shared owner
    // cannot be served.
    const std::shared_ptr<CQvBaseField> self = component.weak_from_this().lock();
    if (!self) return E_UNEXPECTED;
    CComPtr<IDispatch> control, data;
    HRESULT hr = component.get_VC(self, CBstr(kColumnPrefix), &control, component.Link());
    if (FAILED(hr)) return hr;
    CComPtr<IVersionControl> typedControl;
    CComPtr<IVersionData> typedData;
    // The test is for S_OK exactly. Another success code, or a null control, leaves both typed
    // pointers empty, and the result is then a valid object whose InUse is false.
    if (hr == S_OK && control) {
      if (FAILED(hr = control->QueryInterface(IVersionControl::kIid, reinterpret_cast<void**>(&typedControl)))) {
        return hr;
      }
      // Version data is asked for only once there is a control.
      if (FAILED(hr = component.get_VersionData(self, CBstr(kColumnPrefix), &data, component.Link()))) return hr;
      if (data && FAILED(hr = data->QueryInterface(IVersionData::kIid, reinterpret_cast<void**>(&typedData)))) {
        return hr;
      }
    }
    versions = std::make_shared<ComponentVersions>(std::move(typedControl), std::move(typedData));
    return S_OK;
  }
  // Tells an existing parameter factory the component's new id through a method called by name.
  HRESULT UpdateParamOwner(IDispatch* paramFactory, LONG componentId) override {
    if (!paramFactory) return E_POINTER;
    VARIANT ignored;
    VariantInit(&ignored);
    const VARIANT args[] = {Number(componentId)};
    const HRESULT hr = qv::com::CallMethod(paramFactory, u"UpdateExistingComponentParamFactory", args, &ignored);
    VariantClear(&ignored);
    return hr;
  }
};

// Never destroyed: components may post while the process's statics go.
struct Slot {
  // Guards only the pointer below; calls on the parts are made after it is released.
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "component post parts"};
  std::shared_ptr<IComponentPostParts> parts;
};

// C++ runs the initializer of a local static once, even when several threads arrive together.
Slot& TheSlot() {
  static Slot* const slot = new Slot;
  return *slot;
}

}  // namespace

// Replaces the parts for later callers; those who already hold the old ones keep them alive.
// Passing null makes the next ComponentPostParts build the default again.
void SetComponentPostParts(std::shared_ptr<IComponentPostParts> parts) {
  Slot& slot = TheSlot();
  const std::lock_guard guard(slot.lock);
  slot.parts = std::move(parts);
}

std::shared_ptr<IComponentPostParts> ComponentPostParts() {
  Slot& slot = TheSlot();
  const std::lock_guard guard(slot.lock);
  // Made on first use and under the lock, so threads arriving together get the same object.
  if (!slot.parts) slot.parts = std::make_shared<AutomationParts>();
  return slot.parts;
}
