/*
 * Keeps a component step tied to its facet through validation, posting, locking and events. The
 * facet's id is cached under stateLock_ and mirrored in CS_FACET_ID; it may be unknown until an
 * unsaved facet has been posted. A post first validates and makes sure of the facet, then builds
 * the record with the facet as owner, and afterwards reports the change to the owner. The lock
 * state is read from the facet, while lock requests travel to the owner as events.
 */
#include "client/entities/business_components/component_steps/component_step_entity.h"

#include <mutex>
#include <optional>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/business_components/component_parameters/owner_keyed_event.h"
#include "client/entities/business_components/component_parameters/param_rules.h"
#include "client/entities/business_components/facets/facet_keys.h"
#include "client/entities/test_plan/step_params/param_parser.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/idl/entity_base.h"
#include "client/idl/facets.h"
#include "client/idl/factory_base.h"
#include "platform/system/critical_section.h"

namespace {

// Event codes shared with the owner. 14 is both received and sent on, 24 is only received, and 1,
// 22 and 28 are sent from here.
constexpr LONG kLockRequest = 14;
constexpr LONG kChanged = 1;
constexpr LONG kChangedByChild = 22;
constexpr LONG kCreatedFromComponent = 24;
constexpr LONG kFacetMustPost = 28;
constexpr LONG kParamRefused = 7006;
constexpr UINT kBadName = 123;

const CBstr kFacetColumn(u"CS_FACET_ID");
const CBstr kDescriptionColumn(u"CS_DESCRIPTION");
const CBstr kExpectedColumn(u"CS_EXPECTED");
const CBstr kOrderColumn(u"CS_STEP_ORDER");

CBstr StepLockText() { return CBstr(u"ADD_COMPSTEP1"); }

}  // namespace

// A new step starts with the last position as its loaded order. Its facet column is filled only
// for a positive id, so a step of an unsaved facet has none until event 9 or the post supplies it.
HRESULT CQvBaseComponentStep::InitStep(LONG ownerFacetId, bool createdFromComponent, bool isNew) {
  {
    const std::lock_guard guard(stateLock_);
    ownerFacetId_ = ownerFacetId;
    createdFromComponent_ = createdFromComponent;
  }
  if (!isNew) return S_OK;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  SetLoadedFieldValue(kOrderColumn, CBstr(kStepPositionLast));
  if (ownerFacetId > 0) SetLoadedFieldValue(kFacetColumn, CBstr(ownerFacetId));
  return S_OK;
}

// Answers the cached id, or reads the column when it is still negative. The column is read without
// stateLock_, so the cache is tested again afterwards and an id that arrived meanwhile wins. A
// failed read answers -1 and is not cached.
LONG CQvBaseComponentStep::OwnerFacetId() {
  {
    const std::lock_guard guard(stateLock_);
    if (ownerFacetId_ >= 0) return ownerFacetId_;
  }
  LONG id = -1;
  if (FAILED(GetFieldLong(kFacetColumn, &id))) return -1;
  const std::lock_guard guard(stateLock_);
  if (ownerFacetId_ < 0) ownerFacetId_ = id;
  return ownerFacetId_;
}

bool CQvBaseComponentStep::CreatedFromComponent() {
  const std::lock_guard guard(stateLock_);
  return createdFromComponent_;
}

// Checks the names of the parameters embedded in the step's texts. With neither text modified
// there is nothing new to check; if one is, both are read, because the parser takes them together.
HRESULT CQvBaseComponentStep::Validate() {
  if (!IsFieldModified(kDescriptionColumn) && !IsFieldModified(kExpectedColumn)) return S_OK;
  CBstr description, expected;
  HRESULT hr = GetFieldString(kDescriptionColumn, description);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = GetFieldString(kExpectedColumn, expected))) return hr;
  LONG facet = -1;
  {
    const std::lock_guard guard(stateLock_);
    facet = ownerFacetId_;
  }
  qv::test_plan::ParserSettings settings;
  settings.kind = 94;
  settings.maxNameLength = -1;
  settings.startMarker = qv::test_plan::kHtmlStart;
  settings.endMarker = qv::test_plan::kHtmlEnd;
  settings.typeSeparator = u"?";
  settings.defaultType = u"Text";
  qv::test_plan::CParamParser parser;
  parser.Configure(settings);
  const std::u16string owner = CBstr(facet).Str();
  parser.ParseText(description.View(), expected.View(), false, owner);
  for (const qv::test_plan::ParamEntry& entry : parser.Entries()) {
    // The parser qualifies each name by its owner ("owner~name").
    const std::size_t cut = entry.name.find(u'~');
    // Cuts at the first "~" only: "12~user" gives "user", and "12~a~b" gives "a~b", which the name
    // rule then refuses. A step without a facet has the owner "-1" and is cut the same way.
    const CBstr name(cut == std::u16string::npos ? entry.name : entry.name.substr(cut + 1));
    if (!IsParamNameValid(name)) return Global::MakeFormatQvError(kParamRefused, kBadName, name.c_str(), nullptr);
  }
  return S_OK;
}

// Validation comes first, so that a bad parameter name stops the post before an unsaved facet is
// made to post itself.
HRESULT CQvBaseComponentStep::PreparePostUnlocked() {
  HRESULT hr = Validate();
  if (FAILED(hr)) return hr;
  if (OwnerFacetId() > 0) return S_OK;
  LONG stored = -1;
  // OwnerFacetId answers a cached 0 without looking at the column, so the column is asked here
  // before the facet is told to post.
  if (SUCCEEDED(GetFieldLong(kFacetColumn, &stored)) && stored >= 1) {
    const std::lock_guard guard(stateLock_);
    ownerFacetId_ = stored;
    return S_OK;
  }
  // An unsaved facet posts itself first; its id comes back as event 9.
  CBstr text(u"CComponentStep");
  hr = SendOwnerEvent(kFacetMustPost, text);
  return FAILED(hr) ? hr : S_OK;
}

// Adds the step's own entries to any record passed in and lets the base complete it. OWNER_ID is
// written only for a positive facet id, which PreparePostUnlocked is there to obtain.
HRESULT CQvBaseComponentStep::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  post.Set(u"TABLE_NAME", CBstr(u"COMPONENT_STEP"));
  LONG facet = -1;
  {
    const std::lock_guard guard(stateLock_);
    facet = ownerFacetId_;
  }
  if (facet > 0) post.Set(u"OWNER_ID", CBstr(facet));
  // Only a new step sends ORDER, with the last position standing in for an empty one. The modified
  // mark must be cleared before the base call below; an existing step keeps its mark, so a changed
  // order is left to the base.
  if (IsNewEntity()) {
    CBstr order;
    int group = 0;
    GetValueAndGroup(kOrderColumn, order, group);
    post.Set(u"ORDER", order.IsEmpty() ? CBstr(kStepPositionLast) : CBstr(StrToLong(order.View())));
    // The position goes as ORDER only.
    ClearFieldModified(kOrderColumn);
  }
  return CQvBaseSimpleKeyField::BuildPostRecordLocked(post.WriteText(), record);
}

// A failed post is passed on without telling the owner. After a good one the owner gets event 1,
// the component column is refreshed, and event 22 names the step, as in "CComponentStep::17". The
// post's own success code is returned unchanged.
HRESULT CQvBaseComponentStep::OnPostedUnlocked(HRESULT result) {
  if (FAILED(result)) return result;
  CBstr changedText = StepLockText();
  HRESULT hr = SendOwnerEvent(kChanged, changedText);
  if (FAILED(hr)) return hr;
  // The server sets the component of a step from its facet.
  if (FAILED(hr = RefreshField(CBstr(u"CS_COMPONENT_ID")))) return hr;
  LONG id = 0;
  if (FAILED(hr = EntityIdAsLong(*this, &id))) return hr;
  CBstr text(u"CComponentStep::");
  text += CBstr(id);
  hr = SendOwnerEvent(kChangedByChild, text);
  return FAILED(hr) ? hr : result;
}

HRESULT CQvBaseComponentStep::GetFacet(IDispatch** facet) {
  *facet = nullptr;
  CComPtr<IDispatch> made;
  CRemApiLinkXPtr link = link_;
  HRESULT hr = link.GetFacetFactory(&made);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> facets;
  if (!made || FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&facets)))) {
    return FAILED(hr) ? hr : E_POINTER;
  }
  // The facet's key is built from the step's own key text and the facet id. The VARIANT belongs to
  // this method and is cleared whether or not the lookup succeeds.
  VARIANT key = RelatedKey(GetKeyText(), CBstr(u"FACETS"), OwnerFacetId());
  hr = facets->get_Item(key, facet);
  VariantClear(&key);
  return hr;
}

// The parent is normally the facet. For a step created from the component it is the facet's own
// parent, so the facet has to be fetched in both cases.
HRESULT CQvBaseComponentStep::GetParent(IDispatch** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  CComPtr<IDispatch> facet;
  HRESULT hr = GetFacet(&facet);
  if (FAILED(hr)) return hr;
  if (!CreatedFromComponent()) return facet.CopyTo(parent);
  CComPtr<IFacet> face;
  if (!facet || FAILED(hr = facet->QueryInterface(IFacet::kIid, reinterpret_cast<void**>(&face)))) {
    return FAILED(hr) ? hr : E_POINTER;
  }
  return face->get_Parent(parent);
}

// A step has no lock state of its own here; the facet's is answered. The result is set to
// VARIANT_FALSE first, so a facet that cannot be reached leaves it unlocked along with the error.
HRESULT CQvBaseComponentStep::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  CComPtr<IDispatch> facet;
  HRESULT hr = GetFacet(&facet);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseField> field;
  if (!facet || FAILED(hr = facet->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  return field->get_IsLocked(locked);
}

HRESULT CQvBaseComponentStep::LockObject(VARIANT_BOOL* changed) {
  if (changed) *changed = VARIANT_FALSE;
  CBstr text = StepLockText();
  const HRESULT hr = SendOwnerEvent(kLockRequest, text);
  return FAILED(hr) ? hr : S_OK;
}

// Event 9 stores the facet's new id in both the cache and the column, then still goes to the base;
// a text without an id changes neither. Events 14 and 24 end here. For 24 only the text "1" sets
// the flag, and any other text clears it.
LONG CQvBaseComponentStep::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == component_items::kOwnerKeyed) {
    if (const std::optional<LONG> id = component_items::OwnerIdOfKeyedEvent(text)) {
      {
        const std::lock_guard guard(stateLock_);
        ownerFacetId_ = *id;
      }
      // stateLock_ is released before the entity lock is taken, so the two are not held together
      // here.
      const qv::sys::CriticalSectionLock guard(EntityLock());
      SetLoadedFieldValue(kFacetColumn, CBstr(*id));
    }
  } else if (eventValue == kLockRequest) {
    VARIANT_BOOL changed = VARIANT_FALSE;
    return LockObject(&changed);
  } else if (eventValue == kCreatedFromComponent) {
    const std::lock_guard guard(stateLock_);
    createdFromComponent_ = text.View() == u"1";
    return S_OK;
  }
  return CQvBaseSimpleKeyField::OnNotify(eventValue, text, argument);
}
