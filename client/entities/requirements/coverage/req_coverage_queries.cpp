// A requirement's questions about the tests that cover it: the covering
// tests (of the requirement alone or of its sub-tree), the removal of
// tests from its coverage, its coverage status counts, and the covering
// tests and configurations of a requirement filter. Every requirement
// filter here selects the requirement itself or its whole sub-tree.
//
// Everything runs with no lock of the requirement held: the factories
// asked are the connection's (a factory's lock comes before an entity's),
// and the counts a removal answers are told to the cached requirements and
// tests through the project's notification, which takes their locks.
#include "client/entities/requirements/coverage/req_coverage_queries.h"

#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/requirements/coverage/coverage_columns.h"
#include "client/entities/requirements/coverage/coverage_counts.h"
#include "client/entities/requirements/coverage/removal_ids.h"
#include "client/entities/requirements/coverage/remove_cover_request.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/entities/requirements/req_entity/req_parts.h"
#include "client/entities/requirements/summary/status_objects.h"
#include "client/framework/filter_objects/filter_face_calls.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "client/idl/filter.h"
#include "client/idl/requirement_faces.h"
#include "platform/errors/com_error.h"

using namespace qv::coverage;
using qv::requirements::CQvBaseReq;

namespace {

constexpr LONG kInvalidCoverObject = 1283;  // TEST_E_COV_DELETE
constexpr UINT kInvalidObjectMessage = 235;
// GetCoverList puts this in front of the filter text it gives to NewList.
constexpr const char16_t* kForceRefresh = u"[force_refresh]";

const CLSID& ReqClass() { return EntityClasses::Req.clsid; }

// Turns a caught ComError into the client's error result, reported for the requirement class and
// IReq.
HRESULT Failed(const qv::ComError& error) { return Global::MakeQvError(error, ReqClass(), IReq::kIid); }

// Asks an object for interface I. On S_OK face is set, as a successful query that yields null is
// turned into E_NOINTERFACE; callers can use the pointer without a check of their own.
template <class I>
HRESULT Face(IDispatch* object, CComPtr<I>& face) {
  if (!object) return E_POINTER;
  const HRESULT hr = object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  return face ? S_OK : E_NOINTERFACE;
}

template <class I>
HRESULT ConnectionFactory(const CRemApiLinkXPtr& link, LONG type, CComPtr<I>& factory) {
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> object;
  const HRESULT hr = asking.GetFactoryByType(type, &object);
  if (FAILED(hr)) return hr;
  return Face(object.get(), factory);
}

// A fresh filter of a factory (its Filter property).
HRESULT NewFilter(IBaseFactory* factory, CComPtr<IQvFilter>& filter) {
  CComPtr<IDispatch> object;
  const HRESULT hr = factory->get_Filter(&object);
  if (FAILED(hr)) return hr;
  return Face(object.get(), filter);
}

// The text is copied into a BSTR that stays ours: it is freed here whether or not the filter
// accepts it.
HRESULT PutInternalText(IQvFilter* filter, const CBstr& text) {
  BSTR given = text.AllocSysString();
  const HRESULT hr = filter->put__Text(given);
  SysFreeString(given);
  return hr;
}

// Reads the requirement's ID as a number. id is -1 whenever the call fails, and the VARIANT is
// cleared on both ways out.
HRESULT OwnId(CQvBaseReq& req, LONG& id) {
  id = -1;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = req.get_ID(&value);
  if (SUCCEEDED(hr)) id = StrToLong(CBstr::FromVariant(value));
  VariantClear(&value);
  return hr;
}

HRESULT OwnPath(CQvBaseReq& req, CBstr& path) {
  const HRESULT hr = req.GetFieldString(CBstr(u"RQ_REQ_PATH"), path);
  // Other success codes, such as S_FALSE, are folded into S_OK, so callers get either a failure or
  // S_OK.
  return FAILED(hr) ? hr : S_OK;
}

// A requirement filter of the connection's requirement factory, with the
// given internal text first (none: a fresh filter) and then the own
// selection: the sub-tree by path, or the requirement by its id.
HRESULT OwnSelectionText(CQvBaseReq& req, const CRemApiLinkXPtr& link, const CBstr* start, bool recursive,
                         CBstr& text) {
  CComPtr<IBaseFactory> requirements;
  HRESULT hr = ConnectionFactory(link, kRequirementType, requirements);
  if (FAILED(hr)) return hr;
  CComPtr<IQvFilter> filter;
  if (FAILED(hr = NewFilter(requirements.get(), filter))) return hr;
  // Sets the filter's text as a whole, so it has to come before the condition that is added to it
  // below.
  if (start && FAILED(hr = PutInternalText(filter.get(), *start))) return hr;
  if (recursive) {
    CBstr path;
    if (FAILED(hr = OwnPath(req, path))) return hr;
    // The path of a descendant begins with the path of its ancestor, so the trailing star takes in
    // the requirement and all below it. With a path "AAB" the condition is "AAB*", which matches
    // "AAB" and "AABAAC".
    hr = qv::filter_face::PutCondition(filter.get(), u"RQ_REQ_PATH", path + u"*");
  } else {
    LONG id = -1;
    if (FAILED(hr = OwnId(req, id))) return hr;
    hr = qv::filter_face::PutCondition(filter.get(), u"RQ_REQ_ID", CBstr(id));
  }
  if (FAILED(hr)) return hr;
  return qv::filter_face::InternalText(filter.get(), text);
}

HRESULT ReqFactoryFace(const CRemApiLinkXPtr& link, CComPtr<IReqFactory5>& factory) {
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> object;
  const HRESULT hr = asking.GetReqFactory(&object);
  if (FAILED(hr)) return hr;
  return Face(object.get(), factory);
}

// The test ids a removal names: the elements of an array of VARIANTs, or
// the one value given. An object must be an entity (IBaseField), whose ID
// is taken; anything else counts as its text.
HRESULT CollectTestIds(const VARIANT& given, std::vector<CBstr>& ids, bool& invalidObject) {
  ids.clear();
  invalidObject = false;
  // The reference is followed here because AppendRemovalIds looks for an array in the type of the
  // value it is given. A VARIANT that refers to an array would otherwise be read as one single
  // value.
  return AppendRemovalIds<IBaseField>(ReferredValue(given), ids, invalidObject);
}

// Keeps no state; what a question needs comes in through the requirement and the link. The methods
// run their work inside Guarded, so code in them may throw.
class CReqCoverageQueries final : public qv::requirements::IReqCoveragePart {
 public:
  HRESULT GetCoverList(CQvBaseReq& req, const CBstr& testFilter, bool recursive, IList** list, IDispatch*,
                       const CRemApiLinkXPtr& link) override {
    return Guarded([&]() -> HRESULT {
      // Two filters are combined: one on requirements, reduced to its text, is set as the cross
      // filter of a second one on tests. The list made from the second holds the tests that pass
      // testFilter and cover the selected requirements.
      CBstr reqText;
      HRESULT hr = OwnSelectionText(req, link, nullptr, recursive, reqText);
      if (FAILED(hr)) return hr;
      CComPtr<IBaseFactory> tests;
      if (FAILED(hr = ConnectionFactory(link, kTestType, tests))) return hr;
      CComPtr<IQvFilter> filter;
      if (FAILED(hr = NewFilter(tests.get(), filter))) return hr;
      if (FAILED(hr = PutInternalText(filter.get(), testFilter))) return hr;
      BSTR relation = SysAllocString(u"TEST-REQ");
      BSTR cross = reqText.AllocSysString();
      // put_XFilter gets its own copies of both texts, which are freed before the result is looked
      // at, so the failure path doesn't leak them.
      hr = filter->put_XFilter(relation, cross);
      SysFreeString(relation);
      SysFreeString(cross);
      if (FAILED(hr)) return hr;
      CBstr text;
      if (FAILED(hr = qv::filter_face::InternalText(filter.get(), text))) return hr;
      // The coverage may have changed on the server since a list of the
      // same filter was cached.
      BSTR fresh = (CBstr(kForceRefresh) + text).AllocSysString();
      hr = tests->NewList(fresh, list);
      SysFreeString(fresh);
      if (FAILED(hr)) return hr;
      // A successful call may still give no list, and the count below needs one.
      if (!*list) return E_POINTER;
      LONG count = 0;
      if (FAILED(hr = (*list)->get_Count(&count))) return hr;
      req.SetCoverCount(count);
      return S_OK;
    });
  }

  HRESULT RemoveCoverage(CQvBaseReq& req, const VARIANT& test, bool recursive, IDispatch*,
                         const CRemApiLinkXPtr& link) override {
    return Guarded([&]() -> HRESULT {
      // Stops a removal that names nothing before the server is asked. A VARIANT that refers to an
      // empty one is caught too.
      if (ReferredValue(test).vt == VT_EMPTY) return E_INVALIDARG;
      CBstr path;
      // Read even when the removal isn't recursive, so a requirement whose path can't be read
      // refuses either kind.
      HRESULT hr = OwnPath(req, path);
      if (FAILED(hr)) return hr;
      std::vector<CBstr> ids;
      bool invalidObject = false;
      hr = CollectTestIds(test, ids, invalidObject);
      // Checked before hr: a wrong object also sets hr to E_INVALIDARG, and returning that first
      // would lose the specific error.
      if (invalidObject) {
        return Global::MakeQvError(kInvalidCoverObject, kInvalidObjectMessage, ReqClass(), IReq::kIid);
      }
      if (FAILED(hr)) return hr;
      RefPtr<CProjectData> project;
      if (FAILED(hr = FindProjectDataOfSession(link, project))) return hr;
      if (!project) return E_FAIL;
      std::shared_ptr<ICustomizationPermissions> permissions;
      if (FAILED(hr = project->GetPermissions(link, permissions))) return hr;
      if (!permissions) return E_FAIL;
      CRemApiLinkXPtr asking = link;
      std::u16string joined;
      // Checks the tests one by one while joining their ids, so ids 12 and 15 become "12,15". The
      // request goes out after the loop, so one test that can't be fetched or removed stops the
      // removal of all of them.
      for (const CBstr& id : ids) {
        // Advisory, asked with the test at hand; the server refuses an
        // unpermitted removal itself.
        CComPtr<IDispatch> covering;
        if (FAILED(hr = asking.GetItemByTypeAndId(kTestType, StrToLong(id.View()), &covering))) return hr;
        if (FAILED(hr = permissions->CheckCanRemoveItemOf(covering.get(), CBstr(u"REQ_COVER")))) return hr;
        if (!joined.empty()) joined += u',';
        joined += id.View();
      }
      LONG ownId = -1;
      if (FAILED(hr = OwnId(req, ownId))) return hr;
      const CFrec request = RemoveCoverRequest(true, CBstr(ownId), CBstr(joined), recursive ? &path : nullptr);
      CBstr answerText;
      {
        const qv::core::InText sent(request.WriteText());
        qv::core::OutText received;
        // A failed call throws and leaves through Guarded, which makes the error result from it.
        qv::ThrowIfFailed(link->RemoveReqCover(sent, received.Out()));
        received.MoveTo(answerText);
      }
      const CBstr ownKey = req.GetKeyText();
      CFrec answer(answerText);
      // The answer has one record for each changed count. A record with REQID is about a
      // requirement, one without it about a test, named by TESTID. So a record with REQID 7
      // updates requirement 7, and one with TESTID 12 updates test 12.
      while (answer.ReadRecord() == 1) {
        if (answer.Exists(u"REQID")) {
          const LONG changed = answer.GetLong(u"REQID");
          // A recursive removal can also report other requirements; the status is written into req
          // only when the record is about this one and carries a status.
          if (changed == ownId && answer.Exists(u"RQ_REQ_STATUS")) {
            req.SetLoadedFieldValue(CBstr(u"RQ_REQ_STATUS"), answer.Get(u"RQ_REQ_STATUS"));
          }
          hr = TellCoverCount(project, link, ownKey, kRequirementType, u"REQ", changed, answer.Get(REQ_COVER_COUNT));
        } else {
          hr = TellCoverCount(project, link, ownKey, kTestType, u"TEST", answer.GetLong(u"TESTID"),
                              answer.Get(TEST_COVER_COUNT));
        }
        // The server has already done the removal at this point. A failure here ends the telling
        // of the remaining counts and is what the caller gets.
        if (FAILED(hr)) return hr;
      }
      return S_OK;
    });
  }

  HRESULT GetCoverageTestsByReqFilter(CQvBaseReq& req, const CBstr& reqFilter, bool recursive, IList** list,
                                      IDispatch*, const CRemApiLinkXPtr& link) override {
    return Guarded([&]() -> HRESULT {
      CBstr text;
      // Starts from the caller's filter and adds this requirement's own selection to it, then
      // leaves the search to the requirement factory. Unlike GetCoverList, this doesn't touch the
      // requirement's cover count.
      HRESULT hr = OwnSelectionText(req, link, &reqFilter, recursive, text);
      if (FAILED(hr)) return hr;
      CComPtr<IReqFactory5> factory;
      if (FAILED(hr = ReqFactoryFace(link, factory))) return hr;
      BSTR given = text.AllocSysString();
      hr = factory->GetCoverageTestsByReqFilter(given, list);
      SysFreeString(given);
      return hr;
    });
  }

  HRESULT GetCoverageTestConfigs(CQvBaseReq& req, const CBstr* testIds, bool recursive, IList** list, IDispatch*,
                                 const CRemApiLinkXPtr& link) override {
    return Guarded([&]() -> HRESULT {
      CBstr text;
      HRESULT hr = OwnSelectionText(req, link, nullptr, recursive, text);
      if (FAILED(hr)) return hr;
      CComPtr<IReqFactory5> factory;
      if (FAILED(hr = ReqFactoryFace(link, factory))) return hr;
      BSTR given = text.AllocSysString();
      // No test ids are passed on as a null BSTR, which SysFreeString accepts below.
      BSTR ids = testIds ? testIds->AllocSysString() : nullptr;
      hr = factory->GetCoverageTestConfigsByReqFilter(given, ids, list);
      SysFreeString(given);
      SysFreeString(ids);
      return hr;
    });
  }

  // Asks the server for the number of covering tests by status, using the requirement's path, and
  // puts the counts into a new status object.
  HRESULT CoverageStatus(CQvBaseReq& req, IDispatch** status, IDispatch*, const CRemApiLinkXPtr& link) override {
    return Guarded([&]() -> HRESULT {
      CBstr path;
      HRESULT hr = OwnPath(req, path);
      if (FAILED(hr)) return hr;
      LONG ownId = -1;
      if (FAILED(hr = OwnId(req, ownId))) return hr;
      CFrec request;
      request.Add(u"COVERAGE_SUMMARY", u"Y");
      request.Add(u"RQ_REQ_PATH", path);
      CBstr answerText;
      {
        const qv::core::InText sent(request.WriteText());
        qv::core::OutText received;
        qv::ThrowIfFailed(link->GetReqValue(sent, received.Out()));
        received.MoveTo(answerText);
      }
      RefPtr<CProjectData> project;
      FindProjectDataOfSession(link, project);
      // The callback stored below can run after this method has returned, so it captures its own
      // copies of the link and the project and not references to the parameters.
      const CRemApiLinkXPtr kept = link;
      CComObject<CQvReqCoverageStatus>* made = nullptr;
      if (FAILED(hr = CComObject<CQvReqCoverageStatus>::CreateInstance(&made))) return hr;
      // Holds the object from here on, so an early return or an exception frees it.
      CComPtr<IReqCoverageStatus> object(made);
      made->Lock();
      made->SetReqId(ownId);
      made->SetPossibleStatuses(
          [project, kept](IList** out) { return qv::requirements::RequirementStatusValues(project, kept, out); });
      LONG total = 0;
      CFrec counts(answerText);
      // Records without STATUS are skipped and don't count towards the total. Counts of 3 for one
      // status and 2 for another give a total of 5.
      while (counts.ReadRecord() == 1) {
        if (!counts.Exists(u"STATUS")) continue;
        const LONG count = counts.GetLong(u"COUNT");
        made->SetStatusCount(counts.Get(u"STATUS"), count);
        total += count;
      }
      made->SetTotalSummaryNodes(total);
      made->Unlock();
      // Gives the caller a reference of its own; the one held by object ends with this scope.
      return object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(status));
    });
  }

 private:
  // Runs a method's work and keeps exceptions from crossing the interface. A ComError keeps its
  // details through Failed, while anything else, such as a failed allocation, becomes one general
  // error. An HRESULT that the work returns passes through unchanged.
  template <class Work>
  static HRESULT Guarded(Work work) {
    try {
      return work();
    } catch (const qv::ComError& error) {
      return Failed(error);
    } catch (...) {
      return Global::MakeQvError(5000, ReqClass(), IReq::kIid);
    }
  }
};

}  // namespace

// Sets the one shared queries object as the part requirements use for these questions; the
// uninstall below clears it with null.
void InstallReqCoverageQueries() {
  qv::requirements::SetReqCoveragePart(std::make_shared<CReqCoverageQueries>());
}

void UninstallReqCoverageQueries() { qv::requirements::SetReqCoveragePart(nullptr); }
