// The requirement's rules of its own fields: what the root and a stored
// requirement refuse, a change of type, the name, the target releases and
// cycles, and the columns whose writes other columns follow.
#include <algorithm>
#include <set>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/core/text/wide_space.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/requirements/req_entity/cycle_releases.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/entities/requirements/req_entity/req_types.h"
#include "client/framework/field_validation/name_check.h"
#include "client/idl/zeph.h"
#include "platform/errors/com_error.h"

namespace qv::requirements {
namespace {

constexpr LONG kNoEdit = 1304;
constexpr LONG kFieldInvalid = 1308;
constexpr UINT kNoDirectEdit = 142;
constexpr UINT kRootType = 378;
constexpr UINT kRootName = 379;
constexpr UINT kTypeWithoutCoverage = 381;
constexpr UINT kReleaseForCycle = 484;
constexpr UINT kCycleForRelease = 485;
// 502, 503 and 698 are loaded as text: the first two become the requirement's status, the last is
// compared with type names. The other message numbers here go into errors.
constexpr UINT kNotApplicable = 502;
constexpr UINT kNotCovered = 503;
constexpr UINT kBusinessModelOnly = 657;
constexpr UINT kBusinessModel = 698;

// Column names are compared without regard to case throughout these rules.
bool Is(const CBstr& name, std::u16string_view column) { return name.EqualsNoCase(CBstr(column)); }

// The columns of risk-based testing whose writes move the effective levels
// and the risk.
constexpr std::u16string_view kRiskColumns[] = {
    u"RQ_RBT_USE_CUSTOM_BSNS_IMPACT", u"RQ_RBT_USE_CUSTOM_FAIL_PROB", u"RQ_RBT_CUSTOM_BSNS_IMPACT",
    u"RQ_RBT_CUSTOM_FAIL_PROB",       u"RQ_RBT_USE_CUSTOM_FUNC_CMPLX", u"RQ_RBT_CUSTOM_FUNC_CMPLX",
    u"RQ_RBT_RISK",                   u"RQ_RBT_USE_CUSTOM_RISK",      u"RQ_RBT_CUSTOM_RISK",
    u"RQ_RBT_FUNC_CMPLX",             u"RQ_RBT_BSNS_IMPACT",          u"RQ_RBT_FAIL_PROB",
    u"RQ_RBT_EFFECTIVE_BSNS_IMPACT",  u"RQ_RBT_EFFECTIVE_FAIL_PROB"};

bool IsRiskColumn(const CBstr& name) {
  return std::any_of(std::begin(kRiskColumns), std::end(kRiskColumns),
                     [&](std::u16string_view column) { return Is(name, column); });
}

// Returns a view into the caller's text, which must outlive it; text of nothing but spaces gives
// an empty view.
std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && qv::core::IsWideSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && qv::core::IsWideSpace(text.back())) text.remove_suffix(1);
  return text;
}

HRESULT Refuse(LONG code, UINT message) { return Global::MakeQvError(code, message, GUID_NULL, IID_NULL); }

// The ids of a target value: one number, or numbers separated by ";"
// (empty: none).
std::vector<LONG> IdsOf(const CBstr& text) {
  std::vector<CBstr> pieces;
  text.SplitToList(u";", pieces);
  std::vector<LONG> ids;
  // Blank pieces are dropped, so "101;;102" gives 101 and 102.
  for (const CBstr& piece : pieces) {
    if (!piece.IsBlank()) ids.push_back(StrToLong(piece.View()));
  }
  return ids;
}

// The reverse of IdsOf: 101 and 103 become "101;103", and no ids become an empty text.
CBstr Joined(const std::vector<LONG>& ids) {
  std::vector<CBstr> texts;
  for (const LONG id : ids) texts.emplace_back(id);
  return CBstr::JoinList(texts, u';');
}

// The caller owns the result and must clear it.
VARIANT TextVariant(const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  return value;
}

bool IsList(const VARIANT& value) {
  if (value.vt != VT_DISPATCH || !value.pdispVal) return false;
  CComPtr<IList> list;
  return SUCCEEDED(value.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list))) && list;
}

}  // namespace

HRESULT CQvBaseReq::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  // A field the requirement holds no entry for must be one its type uses.
  if (!name.IsEmpty() && !Is(name, u"RQ_TYPE_ID")) {
    CBstr held;
    int group = 0;
    if (GetValueAndGroup(name, held, group) < 0) {
      if (const HRESULT refused = CheckRelevantToType(name); FAILED(refused)) {
        // A refused read still leaves the caller an empty variant, which can be cleared without
        // harm.
        if (value) VariantInit(value);
        return refused;
      }
    }
  }
  const HRESULT hr = CExtensibleFactoryEntity::get_Field(name, value, wrapper);
  // Reading the parent also brings fatherId_ in step with the stored text.
  if (SUCCEEDED(hr) && Is(name, u"RQ_FATHER_ID")) fatherId_ = StrToLong(StoredText(name).View());
  return hr;
}

// A write runs in three stages: checks and rewriting of the value, the base class's store, then
// the columns that follow. The type, name and target rules must come before the store, since it
// receives their rewritten value; the followers work from what was stored. Exceptions are turned
// into error codes here.
HRESULT CQvBaseReq::SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  try {
    if (!Is(name, u"HAS_TRACED_FROM") && !Is(name, u"HAS_TRACED_TO") && !IsSystemUser()) {
      if (const HRESULT refused = CheckRelevantToType(name); FAILED(refused)) return refused;
    }
    if (Is(name, u"RQ_ISTEMPLATE") || Is(name, u"RQ_FATHER_ID")) {
      // Both columns can be set only while the requirement is new. They are written as loaded
      // values and return at once, so the base class's SetFieldValue does not see them.
      if (!IsNewEntity()) return Refuse(kNoEdit, kNoDirectEdit);
      CBstr text(CBstr::FromVariant(value));
      if (Is(name, u"RQ_FATHER_ID")) {
        // -1 names the requirement itself, once it has an id of its own.
        const LONG own = OwnId();
        // For a requirement with id 57, "-1" is stored as "57". Before it has an id, -1 is stored
        // as given.
        if (StrToLong(text.View()) == -1 && !text.IsBlank() && own != 0) text = CBstr(own);
        fatherId_ = StrToLong(text.View());
      }
      SetLoadedFieldValue(name, text);
      return S_OK;
    }
    VARIANT stored;
    VariantInit(&stored);
    // Works on a copy, because the rules below rewrite the value and the caller's variant must
    // stay as it was. The guard after it clears the copy on every way out.
    HRESULT hr = VariantCopy(&stored, &value);
    if (FAILED(hr)) return hr;
    struct Clear {
      VARIANT& v;
      ~Clear() { VariantClear(&v); }
    } clearStored{stored};
    if (Is(name, u"RQ_TYPE_ID")) {
      // Must run before the store: it compares the new type with the one still stored.
      if (FAILED(hr = ChangeType(value))) return hr;
    } else if (Is(name, u"RQ_REQ_NAME")) {
      if (OwnId() == kRootReqId) return Refuse(kNoEdit, kRootName);
      CBstr text(CBstr::FromVariant(value));
      if (FAILED(hr = CheckName(name, text))) return hr;
      VariantClear(&stored);
      // The check above saw the text as given; only the stored copy loses its outer spaces, so "
      // Login " is kept as "Login".
      CBstr(Trimmed(text.View())).CopyToVariant(&stored);
    } else if ((Is(name, u"RQ_TARGET_REL") || Is(name, u"RQ_TARGET_RCYC")) && IsList(value)) {
      // A list object is flattened to a single text first; KeepTargetsInStep later splits that
      // text at ";".
      const CBstr joined = JoinListValues(value.pdispVal);
      VariantClear(&stored);
      joined.CopyToVariant(&stored);
    }
    if (FAILED(hr = CExtensibleFactoryEntity::SetFieldValue(name, stored, wrapper, origin))) return hr;
    if (Is(name, u"RQ_TYPE_ID")) {
      typedPropertiesStale_ = true;
      // The type is stored: what it says of coverage is the post's.
      bool covered = true;
      LONG typeId = 0;
      if (SUCCEEDED(RequirementTypeId(link_, stored, typeId)) && FAILED(TypeHasDirectCoverage(typeId, covered))) {
        covered = true;
      }
      typeCovered_ = covered ? 1 : 0;
    } else if (Is(name, u"RQ_TARGET_REL") || Is(name, u"RQ_TARGET_RCYC")) {
      // targetSync_ is false while KeepTargetsInStep writes the other column, so that write does
      // not start the same work in return.
      if (targetSync_) return KeepTargetsInStep(name, stored);
    } else if (IsRiskColumn(name)) {
      return AfterRiskColumnWritten(name);
    } else if (Is(name, u"RQ_REQ_RICH_CONTENT")) {
      // The flag follows the content: empty text stores "N", any other "Y".
      SetLoadedFieldValue(CBstr(u"RQ_HAS_RICH_CONTENT"), CBstr(CBstr::FromVariant(stored).empty() ? u"N" : u"Y"));
    }
    return hr;
  } catch (const qv::ComError& error) {
    return Failed(error);
  } catch (...) {
    return Global::MakeQvError(5000, TypeInfo().typeGuid, IID_NULL);
  }
}

// Decides whether the type may change and moves the status to suit, but does not store the type;
// SetFieldValue does that after S_OK. The refusals come first, the status last.
HRESULT CQvBaseReq::ChangeType(const VARIANT& value) {
  if (OwnId() == kRootReqId) return Refuse(kNoEdit, kRootType);
  LONG newType = -1;
  HRESULT hr = RequirementTypeId(link_, value, newType);
  if (FAILED(hr)) return hr;
  const LONG oldType = StoredTypeId();
  // A system-only type is neither left nor taken; checked before the
  // status follows the type, so that a refused change leaves the status.
  CBstr oldName;
  CBstr newName;
  TypeName(link_, oldType, oldName);
  TypeName(link_, newType, newName);
  const CBstr businessModel(qv::core::LoadStringResource(kBusinessModel));
  if (oldName.EqualsNoCase(businessModel) || newName.EqualsNoCase(businessModel)) {
    return Global::MakeFormatQvError(kNoEdit, kBusinessModelOnly, oldName.c_str(), newName.c_str());
  }
  // A type the customization cannot answer for counts as allowing
  // coverage.
  bool newHas = true;
  if (FAILED(TypeHasDirectCoverage(newType, newHas))) newHas = true;
  // Applies to a stored requirement whose new type arrives as text: while it has coverage, it
  // cannot go to a type that allows none.
  if (!IsNewEntity() && value.vt == VT_BSTR && !newHas && HasCoverage()) {
    return Refuse(kNoEdit, kTypeWithoutCoverage);
  }
  bool oldHas = true;
  if (FAILED(TypeHasDirectCoverage(oldType, oldHas))) oldHas = true;
  // Only a difference between the types moves the status: losing coverage sets "not applicable"
  // and a failure there stops the change, gaining it sets "not covered". Two types that agree
  // leave the status alone.
  if (oldHas && !newHas) {
    VARIANT status = TextVariant(CBstr(qv::core::LoadStringResource(kNotApplicable)));
    hr = _put_Field(CBstr(u"RQ_REQ_STATUS"), status, nullptr, true);
    VariantClear(&status);
    if (FAILED(hr)) return hr;
  } else if (!oldHas && newHas) {
    SetFieldValueKeepOriginal(CBstr(u"RQ_REQ_STATUS"), CBstr(qv::core::LoadStringResource(kNotCovered)));
  }
  return S_OK;
}

// Keeps each targeted cycle's release among the targeted releases. Say cycle 31 belongs to release
// 7 and 32 to 9. Setting releases to "7" while cycles are "31;32" cuts the cycles to "31"; setting
// cycles to "31;32" while releases are "7" makes the releases "7;9". Dropping a cycle does not
// drop its release.
HRESULT CQvBaseReq::KeepTargetsInStep(const CBstr& name, const VARIANT& value) {
  const bool releasesSet = Is(name, u"RQ_TARGET_REL");
  const std::vector<LONG> given = IdsOf(CBstr(CBstr::FromVariant(value)));
  const CBstr other(releasesSet ? u"RQ_TARGET_RCYC" : u"RQ_TARGET_REL");
  const std::vector<LONG> held = IdsOf(StoredText(other));
  // With no cycles held there is nothing to cut, so releases can be set even where no
  // IReqCycleReleases is available.
  if (releasesSet && held.empty()) return S_OK;
  const std::shared_ptr<IReqCycleReleases> cycles = ReqCycleReleases();
  if (!cycles) return E_NOTIMPL;
  std::vector<LONG> result = held;
  bool changed = false;
  if (releasesSet) {
    // Cycles of releases no longer targeted go.
    const std::set<LONG> releases(given.begin(), given.end());
    result.clear();
    for (const LONG cycle : held) {
      LONG release = -1;
      const HRESULT hr = cycles->ReleaseOfCycle(link_, cycle, release);
      if (FAILED(hr)) return hr;
      if (releases.count(release)) {
        result.push_back(cycle);
      } else {
        changed = true;
      }
    }
  } else {
    // The release of every targeted cycle is targeted too.
    for (const LONG cycle : given) {
      LONG release = -1;
      const HRESULT hr = cycles->ReleaseOfCycle(link_, cycle, release);
      if (FAILED(hr)) return hr;
      // Looks in result, not held, so two new cycles of one release add it once.
      if (std::find(result.begin(), result.end(), release) == result.end()) {
        result.push_back(release);
        changed = true;
      }
    }
  }
  // No second write when the other column already fits.
  if (!changed) return S_OK;
  VARIANT rewritten = TextVariant(Joined(result));
  targetSync_ = false;
  HRESULT hr = E_FAIL;
  // An exception must not skip the line that sets targetSync_ back, or later writes would no
  // longer be kept in step.
  try {
    hr = put_Field(other, rewritten, nullptr);
  } catch (...) {
    hr = E_FAIL;
  }
  targetSync_ = true;
  VariantClear(&rewritten);
  if (FAILED(hr)) return Refuse(kFieldInvalid, releasesSet ? kCycleForRelease : kReleaseForCycle);
  return S_OK;
}

}  // namespace qv::requirements
