// A component's post and what goes with it: the application areas of the
// templates folder posted by their adapter, the facets that follow the
// script type, the relation of keyword-driven and scripted components to
// the application-area template, and the version control around those
// automatic changes, so that they make no version of their own.
#include <mutex>
#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/entities/business_components/components/application_areas.h"
#include "client/entities/business_components/components/component.h"
#include "client/entities/business_components/components/component_entity.h"
#include "client/entities/business_components/components/component_post_parts.h"
#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/entity_object/kept_error_info.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"

namespace {

constexpr LONG kUnknownError = 5000;
// Followed by a script type it gives the facet's subtype: with BR-KW it makes kKeywordFacet, so
// the prefix and the full names below must agree.
constexpr char16_t kFacetPrefix[] = u"ks.nb.facet.";
constexpr char16_t kKeywordFacet[] = u"ks.nb.facet.BR-KW";
constexpr char16_t kScriptedFacet[] = u"ks.nb.facet.BR-SCRIPTED";
constexpr char16_t kManualFacet[] = u"ks.nb.facet.MANUAL";
constexpr char16_t kCheckoutComment[] = u"Automatic creation checkout";
constexpr char16_t kServiceTemplate[] = u"CaspellBusinessComponentTemplate";

// Script types and facet subtypes are compared without regard to case.
bool Is(const CBstr& text, const char16_t* value) { return text.EqualsNoCase(CBstr(value)); }

bool KeywordOrScripted(const CBstr& script) { return Is(script, u"BR-KW") || Is(script, u"BR-SCRIPTED"); }

// The script types that have a facet of their own.
bool HasScriptFacet(const CBstr& script) {
  return KeywordOrScripted(script) || Is(script, u"GLASSWYN-AUTOMATED") || Is(script, u"GLASSWYN-11-AUTOMATED");
}

// The filter of the component's relations to resources.
CBstr TemplateRelationFilter(LONG componentId) {
  // Builds one record for each condition, all on ASSET_RELATIONS. For component 42 they ask for
  // owner 42, owner type COMPONENT and related type RESOURCES. No condition names the template
  // itself, so a relation to another resource matches too.
  CFrec records;
  const std::pair<const char16_t*, CBstr> conditions[] = {{u"ASR_OWNER_ID", CBstr(componentId)},
                                                          {u"ASR_OWNER_TYPE", CBstr(u"COMPONENT")},
                                                          {u"ASR_RELATED_TYPE", CBstr(u"RESOURCES")}};
  for (const auto& [column, value] : conditions) {
    records.Add(u"TableName", u"ASSET_RELATIONS");
    records.Add(u"ColumnName", column);
    records.Add(u"LogicalFilter", value);
    records.Add(u"NO_CASE", u"");
    records.EndRecord();
  }
  return CBstr(u"[Filter]") + records.GetText();
}

}  // namespace

// Posts through the adapter when the component lies in the templates folder. Otherwise the base
// class posts, and the template relation is added if the component is new or has just left the
// manual type. A failure to add the relation is returned even though the component itself is
// already stored.
HRESULT CQvBaseComponent::PostEx(IDispatch* wrapper, bool undoOnFailure, LONG flag) {
  try {
    CBstr folder;
    HRESULT hr = GetFieldString(CBstr(u"CO_FOLDER_ID"), folder);
    if (FAILED(hr)) return hr;
    if (!folder.IsEmpty() && StrToLong(folder.View()) == kComponentTemplatesFolder) {
      return PostThroughAdapter(wrapper, undoOnFailure);
    }
    // Read before the base post, because a negative id is what marks a new component and the post
    // may replace it.
    LONG before = 0;
    if (FAILED(hr = EntityIdAsLong(*this, &before))) return hr;
    const HRESULT posted = CQvBaseSimpleKeyField::PostEx(wrapper, undoOnFailure, flag);
    if (FAILED(posted)) return posted;
    CBstr script;
    if (FAILED(hr = GetFieldString(CBstr(u"CO_SCRIPT_TYPE"), script))) return hr;
    bool leftManual = false;
    {
      // The flag is copied and the lock released, so that the lock is not held during the calls
      // made by EnsureTemplateRelation.
      const std::lock_guard guard(keptLock_);
      leftManual = leftManual_;
    }
    // With BR-KW, an id of -1 goes on to the relation, and so does id 42 when the component left
    // the manual type. Id 42 without that change stops here, so ordinary posts do not pay for the
    // search.
    if (!KeywordOrScripted(script) || (before >= 0 && !leftManual)) return posted;
    if (FAILED(hr = EnsureTemplateRelation(wrapper))) return hr;
    const std::lock_guard guard(keptLock_);
    // Cleared only once the relation step has succeeded; after a failure the flag stays set and
    // the next post tries again.
    leftManual_ = false;
    return hr;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  } catch (...) {
    return Fail(kUnknownError, u"Post::Unknown error");
  }
}

// Stores an application area by letting its adapter do the post, then gives the component the id
// that the adapter reports. The base class's PostEx is not run on this path.
HRESULT CQvBaseComponent::PostThroughAdapter(IDispatch* wrapper, bool undoOnFailure) {
  const std::shared_ptr<IApplicationAreaService> areas = ApplicationAreaService();
  if (!areas) return REGDB_E_CLASSNOTREG;
  // The adapter reads the application area through the component's own
  // automation object; a post without one makes one.
  CComPtr<IDispatch> self(wrapper);
  HRESULT hr = S_OK;
  if (!self) {
    // A wrapper needs shared ownership of the entity, so a component that no shared pointer holds
    // cannot be posted this way.
    const std::shared_ptr<CQvBaseField> entity = weak_from_this().lock();
    if (!entity) return E_UNEXPECTED;
    if (FAILED(hr = MakeAttachedWrapper<CComponent>(link_, entity, &self))) return hr;
  }
  CComPtr<IUnknown> adapter;
  if (FAILED(hr = areas->MakeAdapter(link_, self.get(), &adapter))) return hr;
  if (!adapter) return E_FAIL;
  CComPtr<IBaseField3> posting;
  CComPtr<IBaseField> field;
  // Both faces are obtained before the post, so an adapter lacking one of them fails before
  // anything is stored.
  if (FAILED(hr = adapter->QueryInterface(IBaseField3::kIid, reinterpret_cast<void**>(&posting))) ||
      FAILED(hr = adapter->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
    return hr;
  }
  if (FAILED(hr = posting->Post(undoOnFailure ? VARIANT_TRUE : VARIANT_FALSE))) return hr;
  VARIANT id;
  VariantInit(&id);
  if (FAILED(hr = field->get_ID(&id))) return hr;
  // The component takes the application area's id as its key, as a
  // create's answer gives it; the adapter stored its changes.
  CFrec answer;
  answer.AddVariant(u"ID", id);
  VariantClear(&id);
  return AfterPostFromList(answer.WriteText(), nullptr, 0);
}

// Refuses the root folder, fills in a default status and converts the facets when a keyword-driven
// component becomes a scripted one. A failure in any of these is returned to the caller.
HRESULT CQvBaseComponent::PreparePostUnlocked() {
  CBstr folder;
  HRESULT hr = GetFieldString(CBstr(u"CO_FOLDER_ID"), folder);
  if (FAILED(hr)) return hr;
  // The test for empty text keeps a component without a folder from being taken for one in the
  // root.
  if (StrToLong(folder.View()) == kComponentRootFolder && !folder.IsEmpty()) {
    return Global::MakeQvError(kInvalidComponentParam, kRootFolderRefused, TypeInfo().typeGuid, IBaseField::kIid);
  }
  // The default is used only for a status that is empty and unmodified. One that was changed to
  // empty in this edit is left as it is.
  if (!IsFieldModified(CBstr(u"CO_STATUS"))) {
    CBstr status;
    if (FAILED(hr = GetFieldString(CBstr(u"CO_STATUS"), status))) return hr;
    if (status.IsEmpty()) {
      hr = PutFieldString(CBstr(u"CO_STATUS"), CBstr(qv::core::LoadStringResource(kDefaultComponentStatus)));
      if (FAILED(hr)) return hr;
    }
  }
  VARIANT_BOOL modified = VARIANT_FALSE;
  VARIANT original;
  VariantInit(&original);
  // The original value is needed because the conversion depends on the type the component had
  // before. Only BR-KW to BR-SCRIPTED converts; BR-KW to another type leaves the facets alone.
  if (FAILED(hr = _IsFieldModified(CBstr(u"CO_SCRIPT_TYPE"), &modified, &original))) return hr;
  const CBstr was(original);
  VariantClear(&original);
  if (modified == VARIANT_FALSE || !Is(was, u"BR-KW")) return S_OK;
  CBstr now;
  if (FAILED(hr = GetFieldString(CBstr(u"CO_SCRIPT_TYPE"), now))) return hr;
  return Is(now, u"BR-SCRIPTED") ? ConvertFacetsToScripted() : S_OK;
}

HRESULT CQvBaseComponent::FacetParts(std::shared_ptr<IComponentPartFactory>& facets) {
  CComPtr<IDispatch> factory;
  const HRESULT hr = GetFacetFactory(&factory);
  if (FAILED(hr)) return hr;
  return ComponentPostParts()->Facets(*this, factory.get(), facets);
}

// Turns the keyword-driven facet into a scripted one and clears the manual facet's
// FCT_SYNCED_FROM. For BR-KW then MANUAL, the first changes its subtype and the second loses its
// link; in the reverse order the same two changes are made the other way round. If the first facet
// has neither subtype, nothing is changed. Each facet is posted on its own.
HRESULT CQvBaseComponent::ConvertFacetsToScripted() {
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  std::shared_ptr<IComponentPartFactory> facets;
  if (FAILED(hr = FacetParts(facets))) return hr;
  ComponentPartList found;
  if (FAILED(hr = facets->ListWhere(CBstr(u"FCT_COMPONENT_ID"), CBstr(id), found))) return hr;
  if (found.empty()) return S_OK;
  // Only the first two facets count: the keyword-driven one and the
  // manual one it was synchronised from, in either order.
  const auto subtypeOf = [](IComponentPart& facet, CBstr& subtype) {
    return facet.GetText(CBstr(u"FCT_SUBTYPE_ID"), subtype);
  };
  const auto toScripted = [](IComponentPart& facet) {
    const HRESULT put = facet.PutText(CBstr(u"FCT_SUBTYPE_ID"), CBstr(kScriptedFacet));
    return FAILED(put) ? put : facet.Post();
  };
  const auto unsynced = [](IComponentPart& facet) {
    const HRESULT put = facet.PutText(CBstr(u"FCT_SYNCED_FROM"), CBstr());
    return FAILED(put) ? put : facet.Post();
  };
  IComponentPart& first = *found[0];
  // Null when the component has a single facet; the tests below check it before use.
  IComponentPart* second = found.size() > 1 ? found[1].get() : nullptr;
  CBstr a, b;
  if (FAILED(hr = subtypeOf(first, a))) return hr;
  if (second && FAILED(hr = subtypeOf(*second, b))) return hr;
  if (Is(a, kKeywordFacet)) {
    if (FAILED(hr = toScripted(first))) return hr;
    if (second && Is(b, kManualFacet)) return unsynced(*second);
  } else if (Is(a, kManualFacet)) {
    if (FAILED(hr = unsynced(first))) return hr;
    if (second && Is(b, kKeywordFacet)) return toScripted(*second);
  }
  return S_OK;
}

// Runs a change with the component checked out and returns the first failure. Without version
// control the change simply runs. If the component is already checked out, the change joins that
// check-out, which is left open; only a check-out made here is closed here.
template <class Change>
HRESULT CQvBaseComponent::WithAutomaticCheckout(Change change) {
  std::shared_ptr<IComponentVersions> versions;
  HRESULT hr = ComponentPostParts()->Versions(*this, versions);
  if (FAILED(hr)) return hr;
  bool checkedOutHere = false;
  CBstr comment;
  if (versions->InUse()) {
    bool checkedOut = false;
    if (FAILED(hr = versions->IsCheckedOut(checkedOut))) return hr;
    if (!checkedOut) {
      // The last version's comment is read before the check-out, so that checking in over that
      // version can give it the same comment again.
      if (FAILED(hr = versions->CheckInComment(comment))) return hr;
      if (FAILED(hr = versions->CheckOut(CBstr(kCheckoutComment)))) return hr;
      checkedOutHere = true;
    }
  }
  if (FAILED(hr = change())) {
    // A check-out left behind would hold the component for this user
    // alone; the failure is what the caller hears of.
    if (checkedOutHere) {
      // The undo is a further call that could replace the error details of the failed change. Its
      // own result is dropped, and hr still holds the change's failure.
      const KeptErrorInfo kept;
      versions->UndoCheckout();
    }
    return hr;
  }
  // Checked in over the last version: the automatic change makes none.
  return checkedOutHere ? versions->CheckInAndOverrideLastVersion(comment) : S_OK;
}

// Adds the relation to the template resource unless the component already has a relation to some
// resource. The searches come before the check-out, so a component that needs nothing is not
// checked out at all.
HRESULT CQvBaseComponent::EnsureTemplateRelation(IDispatch* wrapper) {
  // The template resource is found by the application areas' subsystem:
  // without it there is no template to relate to.
  const std::shared_ptr<IApplicationAreaService> areas = ApplicationAreaService();
  if (!areas) return S_OK;
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  std::shared_ptr<IComponentPartFactory> relations;
  if (FAILED(hr = ComponentPostParts()->Relations(*this, wrapper, relations))) return hr;
  ComponentPartList existing;
  if (FAILED(hr = relations->ListOfFilter(TemplateRelationFilter(id), existing))) return hr;
  if (!existing.empty()) return S_OK;
  LONG templateId = 0;
  if (FAILED(hr = areas->FindTemplateResourceId(link_, &templateId))) return hr;
  // A project without the template resource has nothing to relate to.
  if (templateId <= 0) return S_OK;
  // The lambda captures locals by reference, which holds because WithAutomaticCheckout calls it
  // before returning and does not keep it.
  return WithAutomaticCheckout([&]() -> HRESULT {
    std::shared_ptr<IComponentPart> relation;
    HRESULT made = relations->AddNew(relation);
    if (FAILED(made)) return made;
    // Only the related side and the order are put here. The owner columns that the filter tests
    // are not set, as the factory was made for this component.
    const std::pair<const char16_t*, CBstr> values[] = {
        {u"ASR_RELATED_ID", CBstr(templateId)}, {u"ASR_RELATED_TYPE", CBstr(u"RESOURCES")}, {u"ASR_ORDER", CBstr(u"1")}};
    for (const auto& [column, value] : values) {
      if (FAILED(made = relation->PutText(CBstr(column), value))) return made;
    }
    return relation->Post();
  });
}

// Makes sure a facet exists for the script type, such as ks.nb.facet.BR-KW for BR-KW. An existing
// one ends the work before any check-out, so repeated posts do not add a second.
HRESULT CQvBaseComponent::EnsureScriptFacet(const CBstr& scriptType) {
  std::shared_ptr<IComponentPartFactory> facets;
  HRESULT hr = FacetParts(facets);
  if (FAILED(hr)) return hr;
  const CBstr subtype = CBstr(kFacetPrefix) + scriptType;
  ComponentPartList found;
  if (FAILED(hr = facets->ListWhere(CBstr(u"FCT_SUBTYPE_ID"), subtype, found))) return hr;
  if (!found.empty()) return S_OK;
  return WithAutomaticCheckout([&]() -> HRESULT {
    std::shared_ptr<IComponentPart> facet;
    HRESULT made = facets->AddNew(facet);
    if (FAILED(made) || FAILED(made = facet->PutText(CBstr(u"FCT_SUBTYPE_ID"), subtype))) return made;
    return facet->Post();
  });
}

// Keeps the new id for OnPostedUnlocked, which takes it and sets it back to zero.
HRESULT CQvBaseComponent::OnAfterCreate(const CFrec& reply) {
  const std::lock_guard guard(keptLock_);
  createdId_ = reply.GetLong(u"ID");
  return S_OK;
}

// Finishes a successful post: parameters are told the new id, then the script type decides whether
// a facet is ensured or the service template is checked in. Once these steps succeed, the base
// class's own success code is returned, not that of the last step.
HRESULT CQvBaseComponent::OnPostedUnlocked(HRESULT result) {
  result = CQvBaseSimpleKeyField::OnPostedUnlocked(result);
  if (FAILED(result)) return result;
  try {
    LONG created = 0;
    CComPtr<IDispatch> params;
    {
      const std::lock_guard guard(keptLock_);
      created = createdId_;
      // Taken once: with zero left behind, a later post of the same component does not update the
      // parameters again.
      createdId_ = 0;
      // The copied pointer holds its own reference, so the factory stays alive for the call made
      // after the lock is released.
      params = paramFactory_;
    }
    // Parameters made before the component had an id follow it; they also
    // hear of the new key, so a factory that cannot take it costs the
    // stored component nothing.
    if (created > 0 && params) ComponentPostParts()->UpdateParamOwner(params.get(), created);
    CBstr folder, script;
    HRESULT hr = GetFieldString(CBstr(u"CO_FOLDER_ID"), folder);
    if (FAILED(hr)) return hr;
    // An application area's parts are its adapter's.
    if (!folder.IsEmpty() && StrToLong(folder.View()) == kComponentTemplatesFolder) return result;
    if (FAILED(hr = GetFieldString(CBstr(u"CO_SCRIPT_TYPE"), script))) return hr;
    if (HasScriptFacet(script)) {
      hr = EnsureScriptFacet(script);
      return FAILED(hr) ? hr : result;
    }
    if (!Is(script, u"CS-AUTOMATED")) return result;
    CBstr name;
    if (FAILED(hr = GetFieldString(CBstr(u"CO_NAME"), name))) return hr;
    // Of the CS-AUTOMATED components only the one with this name goes further; it is checked in
    // with an empty comment when version control is in use.
    if (name != kServiceTemplate) return result;
    std::shared_ptr<IComponentVersions> versions;
    if (FAILED(hr = ComponentPostParts()->Versions(*this, versions))) return hr;
    if (!versions->InUse()) return result;
    hr = versions->CheckIn(CBstr());
    return FAILED(hr) ? hr : result;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  } catch (...) {
    return Fail(kUnknownError, u"AfterPost::Unknown error");
  }
}
