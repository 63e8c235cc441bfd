// The release and cycle fields of a defect kept in step in pairs
// (BG_DETECTED_IN_REL with BG_DETECTED_IN_RCYC, BG_TARGET_REL with
// BG_TARGET_RCYC): a release set empties a partner cycle of another
// release; a cycle set moves the partner release to the cycle's.
#include <memory>

#include "client/core/errors/global_errors.h"
#include "client/core/text/value_text.h"
#include "client/entities/defects/bugs/bug_entity.h"
#include "client/framework/fields/system_fields.h"
#include "client/core/permissions/group_gates.h"
#include "client/idl/defects.h"
#include "client/idl/entity_base.h"
#include "platform/text/case.h"

namespace qv::defects {
namespace {

// Codes compared with the result of `FieldDataType`. A field of either type stores an object's ID
// instead of the object itself.
constexpr LONG kSingleReleaseNode = 15;
constexpr LONG kSingleCycleNode = 17;
constexpr LONG kMatchFailed = 1308;

bool Is(const CBstr& name, std::u16string_view column) { return qv::text::EqualsNoCase(name.View(), column); }

// The ID of an object that has one; 0 when it cannot be read.
LONG IdOfObject(IDispatch* object) {
  if (!object) return 0;
  CComPtr<IBaseField> field;
  // An object without `IBaseField` has no ID to read and counts as 0, like a null object.
  if (FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field))) || !field) return 0;
  VARIANT id;
  VariantInit(&id);
  LONG number = 0;
  // The ID is converted in place, so a text "42" becomes the number 42. If reading or converting
  // fails, `number` stays 0.
  if (SUCCEEDED(field->get_ID(&id)) && SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4))) number = id.lVal;
  VariantClear(&id);
  return number;
}

// Looks through one level of reference. The result refers to the caller's own VARIANT, so it must
// not outlive it. A reference with a null target is returned as it is.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// The id a value of a partner field stands for: an object's ID, or the
// number its text holds (a field stored by id); 0 for anything else.
LONG IdOfStored(const VARIANT& value) {
  if (value.vt == VT_DISPATCH) return IdOfObject(value.pdispVal);
  if (value.vt == VT_I2) return value.iVal;
  if (value.vt == VT_I4) return value.lVal;
  if (value.vt == VT_BSTR && value.bstrVal && *value.bstrVal) return StrToLong(std::u16string_view(value.bstrVal));
  return 0;
}

}  // namespace

// Gives 0 when there is no project, no system fields or no type for the name. `SetFieldValue` then
// treats the field as an ordinary one and stores the object unchanged.
LONG CQvBaseBug::FieldDataType(const CBstr& name) {
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link_, project)) || !project) return 0;
  const auto fields = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(link_));
  LONG code = 0;
  if (!fields || FAILED(fields->GetFieldDataType(name, &code))) return 0;
  return code;
}

// Stores the value through the base class first and then brings the partner field into step. A
// failure in matching is therefore reported after the value itself has been stored.
HRESULT CQvBaseBug::SetFieldValue(const CBstr& name, const VARIANT& given, IDispatch* wrapper, PutOrigin origin) {
  const VARIANT& value = Referred(given);
  VARIANT replaced;
  VariantInit(&replaced);
  // The value goes on exactly as given, reference included, unless an ID has to take its place.
  const VARIANT* toSet = &given;
  if (value.vt == VT_DISPATCH) {
    const LONG type = FieldDataType(name);
    // A release or cycle given as an object is stored as its ID.
    if (type == kSingleReleaseNode || type == kSingleCycleNode) {
      CBstr(IdOfObject(value.pdispVal)).CopyToVariant(&replaced);
      toSet = &replaced;
    }
  }
  HRESULT hr = CFactoryEntity::SetFieldValue(name, *toSet, wrapper, origin);
  VariantClear(&replaced);
  // A value that was not stored, or one put as a client check, must not change the partner field.
  if (FAILED(hr) || origin == PutOrigin::kClientCheck) return hr;
  // The matching gets the unwrapped original, not the replacement, so an object's ID is read from
  // the object again.
  if (Is(name, u"BG_DETECTED_IN_REL") || Is(name, u"BG_TARGET_REL")) return MatchCycle(name, value);
  if (Is(name, u"BG_DETECTED_IN_RCYC") || Is(name, u"BG_TARGET_RCYC")) return MatchRelease(name, value);
  return hr;
}

// Asks the cycle factory's service for the release that holds the cycle. `release` is zeroed
// first, so a failure before the service is asked leaves 0 in it.
HRESULT CQvBaseBug::ReleaseOfCycle(LONG cycle, LONG& release) {
  release = 0;
  CComPtr<IDispatch> factory;
  HRESULT hr = CRemApiLinkXPtr(link_).GetCycleFactory(&factory);
  if (FAILED(hr)) return hr;
  CComPtr<_ICycleReleaseService> service;
  if (!factory ||
      FAILED(factory->QueryInterface(_ICycleReleaseService::kIid, reinterpret_cast<void**>(&service))) || !service) {
    return E_POINTER;
  }
  return service->GetReleaseIdOfCycle(cycle, &release);
}

// Empties the partner cycle if it belongs to another release. With release 7 set and cycle 12
// stored, the cycle is kept if its release is 7 and emptied if it is 5. An emptied release counts
// as 0, so a cycle of release 5 is emptied then too.
HRESULT CQvBaseBug::MatchCycle(const CBstr& releaseField, const VARIANT& value) {
  if (!matching_) return S_OK;
  LONG release = 0;
  if (value.vt == VT_I2 || value.vt == VT_I4 || (value.vt == VT_BSTR && value.bstrVal && *value.bstrVal)) {
    release = IdOfStored(value);
  } else if (value.vt == VT_DISPATCH) {
    release = IdOfObject(value.pdispVal);
  }
  const CBstr cycleField(Is(releaseField, u"BG_TARGET_REL") ? u"BG_TARGET_RCYC" : u"BG_DETECTED_IN_RCYC");
  VARIANT partner;
  VariantInit(&partner);
  HRESULT hr = get_Field(cycleField, &partner, nullptr);
  const LONG cycle = SUCCEEDED(hr) ? IdOfStored(partner) : 0;
  VariantClear(&partner);
  // No cycle is stored, or it could not be read, so there is nothing to match.
  if (cycle < 1) return S_OK;
  LONG cycleRelease = 0;
  if (FAILED(hr = ReleaseOfCycle(cycle, cycleRelease))) return hr;
  if (cycleRelease == release) return S_OK;
  // While this is false both matching methods return at once, so the partner write below cannot
  // set off a match back to the first field.
  matching_ = false;
  VARIANT empty;
  VariantInit(&empty);
  empty.vt = VT_BSTR;
  empty.bstrVal = SysAllocString(u"");
  // An exception is turned into a code here so that the text is freed and `matching_` is set
  // again. Otherwise matching would stay off for this defect.
  try {
    hr = put_Field(cycleField, empty, nullptr);
  } catch (...) {
    hr = E_FAIL;
  }
  VariantClear(&empty);
  matching_ = true;
  return FAILED(hr) ? Fail(kMatchFailed, u"Failed to match the cycle to the release.") : S_OK;
}

// Moves the partner release to the cycle's own. With cycle 12 of release 5 set while the release
// field holds 7, the field becomes 5. Emptying a cycle leaves the release as it is.
HRESULT CQvBaseBug::MatchRelease(const CBstr& cycleField, const VARIANT& value) {
  if (!matching_) return S_OK;
  if (value.vt == VT_EMPTY || value.vt == VT_NULL || (value.vt == VT_BSTR && (!value.bstrVal || !*value.bstrVal))) {
    return S_OK;
  }
  LONG cycle = 0;
  if (value.vt == VT_I2 || value.vt == VT_I4 || value.vt == VT_BSTR) {
    cycle = IdOfStored(value);
  } else if (value.vt == VT_DISPATCH) {
    cycle = IdOfObject(value.pdispVal);
  } else {
    // The value itself is stored already; only its partner cannot follow.
    return E_FAIL;
  }
  const CBstr releaseField(Is(cycleField, u"BG_TARGET_RCYC") ? u"BG_TARGET_REL" : u"BG_DETECTED_IN_REL");
  VARIANT partner;
  VariantInit(&partner);
  HRESULT hr = get_Field(releaseField, &partner, nullptr);
  // A release that is empty or cannot be read counts as 0, so it differs from any real release and
  // gets written.
  const LONG current = SUCCEEDED(hr) ? IdOfStored(partner) : 0;
  VariantClear(&partner);
  LONG release = 0;
  if (FAILED(hr = ReleaseOfCycle(cycle, release))) return hr;
  if (release == current) return S_OK;
  matching_ = false;
  VARIANT number;
  VariantInit(&number);
  // A number owns no memory, so unlike the text in `MatchCycle` it needs no `VariantClear`.
  number.vt = VT_I4;
  number.lVal = release;
  try {
    hr = put_Field(releaseField, number, nullptr);
  } catch (...) {
    hr = E_FAIL;
  }
  matching_ = true;
  return FAILED(hr) ? Fail(kMatchFailed, u"Failed to match the release to the cycle.") : S_OK;
}

}  // namespace qv::defects
