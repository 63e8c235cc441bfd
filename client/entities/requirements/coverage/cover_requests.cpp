// The cover requests of both coverage factories: a test or test instance
// covering a requirement (or the requirements below it), and a
// requirement covered by a test, an instance, a folder's tests or a test
// set's instances, with configurations or criteria.
#include <memory>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/entities/requirements/coverage/coverage_columns.h"
#include "client/entities/requirements/coverage/coverage_counts.h"
#include "client/entities/requirements/coverage/coverage_factories.h"
#include "client/entities/requirements/coverage/removal_ids.h"
#include "client/entities/requirements/coverage/remove_cover_request.h"
#include "client/entities/requirements/req_entity/req_types.h"
#include "client/core/values/variant_helpers.h"
#include "client/idl/entity_base.h"
#include "client/idl/requirement_faces.h"
#include "platform/com/dispatch_driver.h"
#include "platform/errors/com_error.h"

using namespace qv::coverage;

namespace {

// The requirement a cover names: an object as it is; a number (VT_I2,
// VT_I4) or a text read as one (its leading digits; none read as 0) as
// the requirement of that id; the root (0) is given as id only, for the
// caller to refuse. Anything else, or a negative id, is E_INVALIDARG.
HRESULT ResolveRequirement(const VARIANT& given, CRemApiLinkXPtr& link, CComPtr<IDispatch>& requirement, LONG& id) {
  // One level of reference is followed. A reference with a null pointer keeps its own type and so
  // ends in the default case as E_INVALIDARG.
  const VARIANT& value = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  requirement = CComPtr<IDispatch>();
  id = -1;
  switch (value.vt) {
    case VT_DISPATCH:
      if (!value.pdispVal) return E_INVALIDARG;
      requirement = CComPtr<IDispatch>(value.pdispVal);
      // S_FALSE marks an object taken as given: id is still -1, and the caller has to read it from
      // the object.
      return S_FALSE;
    case VT_BSTR:
      id = StrToLong(value.bstrVal);
      break;
    case VT_I2:
      id = value.iVal;
      break;
    case VT_I4:
      id = value.lVal;
      break;
    default:
      return E_INVALIDARG;
  }
  if (id < 0) return E_INVALIDARG;
  if (id == 0) return S_OK;
  return link.GetItemByTypeAndId(kRequirementType, id, &requirement);
}

HRESULT ReadProperty(IDispatch* object, std::u16string_view name, VARIANT& value) {
  // Emptied first, so that value is never left uninitialized by a failed read; callers clear it
  // only after a success.
  VariantInit(&value);
  return qv::com::GetProperty(object, name, &value);
}

}  // namespace


// Covers with the factory's owner, a test or instance, as the main side and the requirement as the
// secondary side. The requirement is resolved and checked first, and the request is built only
// when nothing has refused it. AddCoverage builds the same kind of request with the sides
// exchanged.
HRESULT CCoverageFactory::CoverRequirement(const VARIANT& given, const CBstr& filter, bool recursive,
                                           const CBstr& configurations, const CBstr& criteria, LONG* order) {
  LONG localOrder = 0;
  // A caller that wants no order gets a local one, so the code below can write through the pointer
  // without asking.
  if (!order) order = &localOrder;
  *order = 0;
  return FailOnThrow([&]() -> HRESULT {
    // Advisory: the server refuses an unpermitted cover itself.
    HRESULT hr = CheckCanAddItem();
    if (FAILED(hr)) return hr;
    // Read once, so that the type, id, key and link used below come from the same reading of the
    // owner.
    const Owner owner = ReadOwner();
    CRemApiLinkXPtr link = owner.link;
    CComPtr<IDispatch> requirement;
    LONG id = -1;
    if (FAILED(hr = ResolveRequirement(given, link, requirement, id))) return hr;
    if (requirement) {
      VARIANT value;
      if (FAILED(hr = ReadProperty(requirement.get(), u"ID", value))) return hr;
      // An empty ID becomes -1 and ends as E_INVALIDARG; StrToLong would read it as 0, and the
      // requirement would be refused as the root instead.
      id = CBstr(CBstr::FromVariant(value)).IsEmpty() ? -1 : StrToLong(CBstr(CBstr::FromVariant(value)).View());
      VariantClear(&value);
    }
    // Tested before the check for an object, because ResolveRequirement gives the root as id 0
    // with no object; the other order would answer E_INVALIDARG in place of the root's message.
    if (id == 0) return Refuse(kNoAdd, kRootMessage);
    if (id < 0 || !requirement) return E_INVALIDARG;
    CBstr path;
    if (recursive) {
      CComPtr<IBaseField> fields;
      if (FAILED(hr = requirement->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields))) || !fields) {
        return FAILED(hr) ? hr : E_NOINTERFACE;
      }
      VARIANT value;
      VariantInit(&value);
      // The caller of get_Field owns the name, so it is freed before the result is looked at.
      BSTR name = SysAllocString(u"RQ_REQ_PATH");
      hr = fields->get_Field(name, &value);
      SysFreeString(name);
      if (FAILED(hr)) return hr;
      path = CBstr(CBstr::FromVariant(value));
      VariantClear(&value);
    } else {
      // A requirement whose type has no direct coverage is covered only
      // through its children (a recursive cover).
      VARIANT type;
      if (FAILED(hr = ReadProperty(requirement.get(), u"RequirementType", type))) return hr;
      if (type.vt != VT_DISPATCH || !type.pdispVal) {
        VariantClear(&type);
        return E_POINTER;
      }
      VARIANT direct;
      hr = ReadProperty(type.pdispVal, u"HasDirectCoverage", direct);
      // Clearing the variant releases the type object, so it waits until HasDirectCoverage has
      // been read from it.
      VariantClear(&type);
      if (FAILED(hr)) return hr;
      // A value that can't be converted to a boolean counts as no direct coverage.
      const bool covered = SUCCEEDED(VariantChangeType(&direct, &direct, 0, VT_BOOL)) && direct.boolVal != VARIANT_FALSE;
      VariantClear(&direct);
      if (!covered) return Refuse(kNoAdd, kNoDirectCoverageMessage);
    }
    const bool test = owner.type == kTestType;
    if (!test && owner.type != kTestInstanceType) return E_NOTIMPL;
    // For test 5 covering requirement 12 the request says MAIN_TABLE TEST, MAIN_ID 5,
    // SECONDARY_TABLE REQ and SECONDARY_ID 12. An instance as owner changes the table to TESTCYCL
    // and the column to TC_TESTCYCL_ID.
    const char16_t* table = test ? u"TEST" : u"TESTCYCL";
    CFrec request;
    request.Add(u"MAIN_TABLE", table);
    request.Add(u"MAIN_COLUMN", test ? u"TS_TEST_ID" : u"TC_TESTCYCL_ID");
    request.Add(RC_ENTITY_TYPE, table);
    request.Add(RC_COVERAGE_MODE, test ? CBstr(qv::core::LoadStringResource(kAllConfigurationsMessage)) : CBstr());
    request.Add(u"TEST_CONFIGURATION_ID", configurations);
    request.Add(u"TEST_CRITERION_ID", criteria);
    request.AddLong(u"MAIN_ID", owner.id);
    request.Add(u"MAIN_RC_COLUMN", RC_ENTITY_ID);
    request.Add(u"SECONDARY_TABLE", u"REQ");
    request.Add(u"SECONDARY_COLUMN", u"RQ_REQ_ID");
    request.Add(u"SECONDARY_RC_COLUMN", RC_REQ_ID);
    request.Add(u"FILTER", filter);
    request.AddLong(u"SECONDARY_ID", id);
    // Present only for a recursive cover, where it carries the path read above; a direct cover
    // leaves the key out altogether.
    if (recursive) request.Add(u"RECURSIVE", path);
    return SendCover(request, order, false, owner);
  });
}

// Covers the owner requirement, as the main side, with tests or instances as the secondary side.
// The requirement's type comes from the caller as text, so direct coverage is checked on the type
// object without reading the requirement itself.
HRESULT CReqCoverageFactory::AddCoverage(LONG kind, LONG container, LONG item, const CBstr& filter, LONG* order,
                                         const CBstr& configurations, const CBstr& criteria, const CBstr& typeId) {
  LONG localOrder = 0;
  if (!order) order = &localOrder;
  *order = 0;
  return FailOnThrow([&]() -> HRESULT {
    HRESULT hr = CheckCanAddItem();
    if (FAILED(hr)) return hr;
    const Owner owner = ReadOwner();
    // The root is refused before the type is looked up, so it gets its own message whatever typeId
    // says.
    if (owner.id == 0) return Refuse(kNoAdd, kRootMessage);
    if (kind != kTestType && kind != kTestInstanceType) return E_INVALIDARG;
    CComPtr<IDispatch> type;
    hr = qv::requirements::RequirementType(owner.link, StrToLong(typeId.View()), type);
    // No type of that number: the customization answers no object.
    if (hr == E_FAIL || (SUCCEEDED(hr) && !type)) return Refuse(kInvalidParam, kNoSubtypeMessage);
    if (FAILED(hr)) return hr;
    VARIANT direct;
    VariantInit(&direct);
    if (FAILED(hr = qv::com::GetProperty(type.get(), u"HasDirectCoverage", &direct))) return E_POINTER;
    const bool covered = SUCCEEDED(VariantChangeType(&direct, &direct, 0, VT_BOOL)) && direct.boolVal != VARIANT_FALSE;
    VariantClear(&direct);
    if (!covered) return Refuse(kNoAdd, kNoDirectCoverageMessage);
    const bool test = kind == kTestType;
    const char16_t* table = test ? u"TEST" : u"TESTCYCL";
    CFrec request;
    request.Add(RC_ENTITY_TYPE, table);
    request.Add(u"SECONDARY_TABLE", table);
    request.Add(u"SECONDARY_COLUMN", test ? u"TS_TEST_ID" : u"TC_TESTCYCL_ID");
    // Configurations and criteria are sent for tests only; with an instance the two arguments are
    // ignored.
    if (test) {
      request.Add(u"TEST_CONFIGURATION_ID", configurations);
      request.Add(u"TEST_CRITERION_ID", criteria);
    }
    request.Add(RC_COVERAGE_MODE, test ? CBstr(qv::core::LoadStringResource(kAllConfigurationsMessage)) : CBstr());
    // A negative container means the one item. With container -1 and item 8, SECONDARY_ID is 8;
    // with container 3 it is 3, RECURSIVE is added and item is ignored. Container 0 counts as a
    // container.
    if (container < 0) {
      request.AddLong(u"SECONDARY_ID", item);
    } else {
      request.AddLong(u"SECONDARY_ID", container);
      request.Add(u"RECURSIVE", u"");
    }
    request.Add(u"FILTER", filter);
    request.Add(u"MAIN_TABLE", u"REQ");
    request.Add(u"MAIN_COLUMN", u"RQ_REQ_ID");
    request.AddLong(u"MAIN_ID", owner.id);
    request.Add(u"MAIN_RC_COLUMN", RC_REQ_ID);
    request.Add(u"SECONDARY_RC_COLUMN", RC_ENTITY_ID);
    return SendCover(request, order, true, owner);
  });
}

namespace {

// The ids of the requirements a removal names: the elements of an array
// of VARIANTs, or the one value given. An object must be a requirement
// (1283); anything else counts as its text.
constexpr LONG kNotARequirement = 1283;
constexpr UINT kNotARequirementMessage = 235;

// Both outputs are reset before anything can fail, so the caller may test invalidObject whatever
// the result is.
HRESULT CollectRequirementIds(const VARIANT& given, std::vector<CBstr>& ids, bool& invalidObject) {
  ids.clear();
  invalidObject = false;
  const VARIANT& value = ReferredValue(given);
  if (value.vt == VT_EMPTY) return E_INVALIDARG;
  return AppendRemovalIds<IReq>(value, ids, invalidObject);
}

}  // namespace

// Removes the test's cover of the named requirements in one server call, then passes the new
// counts in the answer to the cached requirements and tests. The count of testId itself also goes
// back through ownCount.
HRESULT CCoverageFactory::RemoveTestCoverage(const VARIANT& requirements, LONG testId, LONG& ownCount) {
  // Stays -1 unless the answer has a record for testId, so -1 means that no new count is known.
  ownCount = -1;
  return FailOnThrow([&]() -> HRESULT {
    std::vector<CBstr> ids;
    bool invalidObject = false;
    HRESULT hr = CollectRequirementIds(requirements, ids, invalidObject);
    // Looked at before hr, so that an object of the wrong kind gets its own error rather than the
    // general one.
    if (invalidObject) return Refuse(kNotARequirement, kNotARequirementMessage);
    if (FAILED(hr)) return hr;
    const Owner owner = ReadOwner();
    CRemApiLinkXPtr link = owner.link;
    const RefPtr<CProjectData> project = this->Project();
    if (!project) return Fail(5010, u"Invalid project data pointer.");
    std::shared_ptr<ICustomizationPermissions> permissions;
    if (FAILED(hr = project->GetPermissions(link, permissions))) return hr;
    if (!permissions) return E_FAIL;
    std::u16string joined;
    // Each id is looked up and checked before the one server call, so a refusal at any of them
    // returns with nothing sent. Ids 3 and 7 are joined as "3,7".
    for (const CBstr& id : ids) {
      // Advisory, asked with the requirement at hand; the server refuses
      // an unpermitted removal itself.
      CComPtr<IDispatch> requirement;
      if (FAILED(hr = link.GetItemByTypeAndId(kRequirementType, StrToLong(id.View()), &requirement))) return hr;
      if (FAILED(hr = permissions->CheckCanRemoveItemOf(requirement.get(), CBstr(u"REQ_COVER")))) return hr;
      if (!joined.empty()) joined += u',';
      joined += id.View();
    }
    const CFrec request = RemoveCoverRequest(false, CBstr(joined), CBstr(testId));
    CBstr answerText;
    if (FAILED(hr = this->CallServer(&IQvServerApi::RemoveReqCover, request, answerText))) return hr;
    CFrec answer(answerText);
    while (answer.ReadRecord() == 1) {
      // A record is taken as a requirement's if it has REQID, else as a test's if it has TESTID;
      // one with neither is passed over.
      if (answer.Exists(u"REQID")) {
        hr = TellCoverCount(project, link, owner.key, kRequirementType, u"REQ", answer.GetLong(u"REQID"),
                            answer.Get(u"COVER_COUNT"));
      } else if (answer.Exists(u"TESTID")) {
        const LONG test = answer.GetLong(u"TESTID");
        // Set before the notice, so the caller has the count even if the notice then fails.
        if (test == testId) ownCount = answer.GetLong(TEST_COVER_COUNT);
        hr = TellCoverCount(project, link, owner.key, kTestType, u"TEST", test, answer.Get(TEST_COVER_COUNT));
      }
      // The server has already answered the removal here: a failure returned from this point is
      // that of a notice, and the records after it are not read.
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  });
}
