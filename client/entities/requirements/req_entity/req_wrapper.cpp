// The requirement's automation object: its faces, its own members and the
// members handed to the parts later pieces install.
#include "client/entities/requirements/req_entity/req_wrapper.h"

#include "client/core/errors/global_errors.h"
#include "client/core/text/message_format.h"
#include "client/core/text/string_table.h"
#include "client/entities/requirements/req_entity/req_parts.h"
#include "client/entities/requirements/req_entity/req_types.h"
#include "client/entities/requirements/types/req_type_view.h"

namespace qv::requirements {
namespace {

// The first two numbers go to the client as error codes through MakeQvError; the last one picks a
// text from the string table.
constexpr LONG kReadOnlyProperty = 1368;
constexpr LONG kPopulateFailed = 1421;
constexpr UINT kPopulateFailedText = 490;

// Returns false for a null pointer, which callers turn into E_POINTER. Otherwise it writes the
// type's zero value, so a client finds null, 0 or VARIANT_FALSE after a later failure. Callers run
// it before they look for the entity, so the out argument is cleared even when the answer is
// kNotAttached.
template <class Out>
bool ClearOut(Out* out) {
  if (!out) return false;
  *out = Out{};
  return true;
}

}  // namespace

// The order of these calls fixes the position of each face, counted from 0 at IReq3. A new face
// put in the middle would shift the ones after it for clients that ask by position. Each cast
// names one base exactly, because the object has many dispatch bases and a plain conversion would
// not say which is meant.
CReq::CReq(LONG kind) : Base(Base::FacesInOwnOrder{}), CWrapperExtensions<CReq>(*this), kind_(kind) {
  RegisterDualFace(static_cast<IDispatchImpl<IReq3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ICoverableReq2>*>(this));
  RegisterDualFace(static_cast<CLinkableEntityFace<CReq>*>(this));
  RegisterDualFace(static_cast<CAuditableEntityFace<CReq>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportRBTAnalysisParent2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportRBTAnalysisChild>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportRBTAssessment2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAlertable2Dispatch>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IVersionedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportRichContent>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

// The text is built on the first call and then shared by all requirements, so the returned
// reference stays good after the call.
const CBstr& CReq::HasLinkageColumn() {
  static const CBstr column(u"RQ_HAS_LINKAGE");
  return column;
}

HRESULT CReq::AttachEntity(VARIANT vLink, VARIANT vEntity) {
  const HRESULT hr = Base::AttachEntity(vLink, vEntity);
  if (FAILED(hr)) return hr;
  // Binding needs the link and the entity, which are there once the base has attached them. After
  // a failed attach the extensions are therefore left unbound.
  BindWrapperExtensions(ServerLink(), kind_, InnerEntityRef());
  return hr;
}

HRESULT CReq::InterfaceSupportsErrorInfo(REFIID) {
  // Every interface the object is asked about carries error information.
  return S_OK;
}

HRESULT CReq::Refresh() {
  const CLogRecord trace = WrapperTrace("RefreshEx", this);
  if (!InnerEntity()) return kNotAttached;
  const HRESULT hr = InnerEntity()->RefreshWithChildren();
  // S_FALSE: a refresh already under way on this thread reads it.
  return FAILED(hr) ? hr : S_OK;
}

// The strings are wrapped and passed on together with the option as given; the entity's result
// goes back unchanged.
HRESULT CReq::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  const CLogRecord trace = WrapperTrace("Mail", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Mail(CBstr(SendTo), CBstr(SendCc), Option, CBstr(Subject), CBstr(Comment));
}

// The member name serves the trace alone, and the column decides what is written.
// put_ParentId(12), for instance, is traced as put_ParentId and writes 12 to RQ_FATHER_ID.
HRESULT CReq::PutNumberProperty(const char* member, const CBstr& column, LONG value) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(column, value);
}

HRESULT CReq::PutFlagProperty(const char* member, const CBstr& column, VARIANT_BOOL value) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!InnerEntity()) return kNotAttached;
  // Any value but VARIANT_FALSE is stored as true, so a client that passes 1 gets the same result
  // as one that passes VARIANT_TRUE (-1).
  return InnerEntity()->PutFieldBool(column, value != VARIANT_FALSE);
}

// The date is cleared to 0.0 first. In automation dates that is 30 December 1899, so a client has
// to go by the result code and not by the value to tell whether a date was read.
HRESULT CReq::GetDateProperty(const char* member, const CBstr& column, DATE* value) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!ClearOut(value)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetFieldDate(column, value);
}

// Changes the parent as an ordinary field write and says nothing about the position among the new
// parent's children; Move takes both.
HRESULT CReq::put_ParentId(LONG newVal) { return PutNumberProperty("put_ParentId", u"RQ_FATHER_ID", newVal); }

// The entity works this text out through its own method, and no column is named here. The string
// is allocated on success alone and then belongs to the client, who frees it.
HRESULT CReq::get_Paragraph(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_Paragraph", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->get_Paragraph(text);
  if (SUCCEEDED(hr)) *pVal = text.AllocSysString();
  return hr;
}

// Same pattern as get_Paragraph: the client's string stays null unless the entity has answered
// with success.
HRESULT CReq::get_Path(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_Path", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->get_Path(text);
  if (SUCCEEDED(hr)) *pVal = text.AllocSysString();
  return hr;
}

// HasCoverage gives a plain truth value with no result code, so once an entity is attached this
// member has no failure to report.
HRESULT CReq::get_HasCoverage(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasCoverage", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  *pVal = InnerEntity()->HasCoverage() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CReq::get_IsFolder(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IsFolder", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  bool folder = false;
  const HRESULT hr = InnerEntity()->get_IsFolder(folder);
  // On failure the VARIANT_FALSE written by ClearOut stands, and the entity's code tells the
  // client not to rely on it.
  if (SUCCEEDED(hr)) *pVal = folder ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

// Refuses before looking for an entity, so an unattached wrapper gives the read-only error too and
// not kNotAttached.
HRESULT CReq::put_IsFolder(VARIANT_BOOL) {
  const CLogRecord trace = WrapperTrace("put_IsFolder", this);
  return Global::MakeQvError(kReadOnlyProperty, u"IsFolder property is read-only", kReqClsid, IReq::kIid);
}

HRESULT CReq::get_Count(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_Count", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  // The number is what the requirement's field holds. No children are loaded or counted here, so
  // it is as fresh as the field itself.
  return InnerEntity()->GetFieldLong(CBstr(u"RQ_NO_OF_SONS"), pVal);
}

// Shows the pattern of the members served by an installed part: clear the out argument, require
// the entity, fetch the part, and answer REGDB_E_CLASSNOTREG when none is installed. The part is
// fetched anew on each call, and the local shared pointer keeps it alive until the call returns.
HRESULT CReq::get_ReqCoverageStatus(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ReqCoverageStatus", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqCoveragePart> part = ReqCoveragePart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->CoverageStatus(*InnerEntity(), pVal, AutomationObject(), ServerLink());
}

HRESULT CReq::get_ReqSummaryStatus(IDispatch**) {
  const CLogRecord trace = WrapperTrace("get_ReqSummaryStatus", this);
  return E_NOTIMPL;
}

// A failed read gives an empty text and no error, so the coverage requests that use it still go on
// to the part, which receives the empty type id.
CBstr CReq::OwnTypeId() {
  // Through the object's own face, as a client reads it.
  BSTR read = nullptr;
  // The first cast picks the IReq3 base and the second climbs from it to IReq2; going in two steps
  // keeps the path to IReq2 unambiguous.
  const HRESULT hr = static_cast<IReq2*>(static_cast<IDispatchImpl<IReq3>*>(this))->get_TypeId(&read);
  CBstr text;
  if (SUCCEEDED(hr) && read) text = CBstr(read);
  // SysFreeString accepts null, so the failed read needs no branch of its own.
  SysFreeString(read);
  return text;
}

// Shared end of the coverage additions by id. Callers fill either parent or item and pass
// kNoCoverageId for the other: AddTestToCoverage(7) becomes parent none, item 7, while
// AddSubjectToCoverage(5, filter) becomes parent 5, item none. The kind says whether tests or test
// instances are meant.
HRESULT CReq::Cover(LONG kind, LONG parent, LONG item, const CBstr& filter) {
  if (!InnerEntity()) return kNotAttached;
  const CBstr typeId = OwnTypeId();
  const std::shared_ptr<IReqCoverPart> part = ReqCoverPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->AddCoverage(*InnerEntity(), kind, parent, item, filter, ServerLink(), typeId);
}

// The three IReq members take an order the coverage has no place for and
// leave RealOrder as the caller had it.
HRESULT CReq::AddCoverage(LONG TestId, LONG, LONG*) {
  const CLogRecord trace = WrapperTrace("AddToCoverage", this);
  return Cover(kCoveredByTest, kNoCoverageId, TestId, CBstr());
}

// The subject goes in as the parent and no filter narrows it.
HRESULT CReq::AddCoverageEx(LONG SubjectId, LONG, LONG*) {
  const CLogRecord trace = WrapperTrace("AddToCoverage", this);
  return Cover(kCoveredByTest, SubjectId, kNoCoverageId, CBstr());
}

// With the order dropped this makes the same request as AddSubjectToCoverage.
HRESULT CReq::AddCoverageByFilter(LONG SubjectId, LONG, BSTR TestFilter, LONG*) {
  const CLogRecord trace = WrapperTrace("AddToCoverage", this);
  return Cover(kCoveredByTest, SubjectId, kNoCoverageId, CBstr(TestFilter));
}

// Makes the same request as AddCoverage, for clients that come through ICoverableReq.
HRESULT CReq::AddTestToCoverage(LONG TestId) {
  const CLogRecord trace = WrapperTrace("AddToCoverage", this);
  return Cover(kCoveredByTest, kNoCoverageId, TestId, CBstr());
}

HRESULT CReq::AddSubjectToCoverage(LONG SubjectId, BSTR TestFilter) {
  const CLogRecord trace = WrapperTrace("AddToCoverage", this);
  return Cover(kCoveredByTest, SubjectId, kNoCoverageId, CBstr(TestFilter));
}

// The instance kind is what separates this from AddTestToCoverage; the id takes the same place.
HRESULT CReq::AddTestInstanceToCoverage(LONG TestInstanceID) {
  const CLogRecord trace = WrapperTrace("AddToCoverage", this);
  return Cover(kCoveredByTestInstance, kNoCoverageId, TestInstanceID, CBstr());
}

// Here the test set is the parent, as a subject is for tests, and the filter applies to its
// instances.
HRESULT CReq::AddTestsFromTestSetToCoverage(LONG TestSetID, BSTR TestInstanceFilter) {
  const CLogRecord trace = WrapperTrace("AddToCoverage", this);
  return Cover(kCoveredByTestInstance, TestSetID, kNoCoverageId, CBstr(TestInstanceFilter));
}

// Does not go through Cover, because the ids come as one VARIANT and not as a parent or an item.
// The checks and the reading of the type id are therefore repeated in the same order, and the
// VARIANT is handed on unopened.
HRESULT CReq::AddCriteriaToCoverage(VARIANT TestCriterionIDs) {
  const CLogRecord trace = WrapperTrace("AddCriteriaToCoverage", this);
  if (!InnerEntity()) return kNotAttached;
  const CBstr typeId = OwnTypeId();
  const std::shared_ptr<IReqCoverPart> part = ReqCoverPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->AddCriteriaToCoverage(*InnerEntity(), CBstr(), ServerLink(), typeId, TestCriterionIDs);
}

// Follows AddCriteriaToCoverage step for step; a change to the checks in Cover has to be made in
// both of these as well.
HRESULT CReq::AddConfigurationsToCoverage(VARIANT ConfigurationIDs) {
  const CLogRecord trace = WrapperTrace("AddConfigurationsToCoverage", this);
  if (!InnerEntity()) return kNotAttached;
  const CBstr typeId = OwnTypeId();
  const std::shared_ptr<IReqCoverPart> part = ReqCoverPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->AddConfigurationsToCoverage(*InnerEntity(), CBstr(), ServerLink(), typeId, ConfigurationIDs);
}

HRESULT CReq::get_RequirementCoverageFactory(IDispatch** pVal) {
  // The traced name differs from the member's, which matters when searching a log. The coverage
  // additions by id likewise share the one name AddToCoverage.
  const CLogRecord trace = WrapperTrace("get_CoverageFactory", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqCoverPart> part = ReqCoverPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->CoverageFactory(*InnerEntity(), pVal, ServerLink());
}

HRESULT CReq::RemoveCoverage(VARIANT vTest, VARIANT_BOOL Recursive) {
  const CLogRecord trace = WrapperTrace("RemoveCoverage", this);
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqCoveragePart> part = ReqCoveragePart();
  if (!part) return REGDB_E_CLASSNOTREG;
  // A client that passes 1 removes through the sub-tree here, yet the same 1 given to GetCoverList
  // lists the requirement alone, because that one compares with VARIANT_TRUE.
  return part->RemoveCoverage(*InnerEntity(), vTest, Recursive != VARIANT_FALSE, AutomationObject(), ServerLink());
}

// Same request as GetCoverListByFilter with an empty filter. Both leave the same name in the
// trace.
HRESULT CReq::GetCoverList(VARIANT_BOOL Recursive, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetCoverList", this);
  if (!ClearOut(pList)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqCoveragePart> part = ReqCoveragePart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->GetCoverList(*InnerEntity(), CBstr(), Recursive == VARIANT_TRUE, pList, AutomationObject(),
                            ServerLink());
}

HRESULT CReq::GetCoverListByFilter(BSTR TestFilter, VARIANT_BOOL Recursive, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetCoverList", this);
  if (!ClearOut(pList)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqCoveragePart> part = ReqCoveragePart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->GetCoverList(*InnerEntity(), CBstr(TestFilter), Recursive == VARIANT_TRUE, pList,
                            AutomationObject(), ServerLink());
}

// The filter describes requirements here, whereas the one of GetCoverListByFilter describes tests;
// the part has a separate method for it.
HRESULT CReq::GetCoverageTestsByReqFilter(BSTR ReqFilter, VARIANT_BOOL Recursive, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetCoverageTestsByReqFilter", this);
  if (!ClearOut(pList)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqCoveragePart> part = ReqCoveragePart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->GetCoverageTestsByReqFilter(*InnerEntity(), CBstr(ReqFilter), Recursive == VARIANT_TRUE, pList,
                                           AutomationObject(), ServerLink());
}

HRESULT CReq::GetCoverageTestConfigs(VARIANT_BOOL Recursive, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetCoverageTestConfigs", this);
  if (!ClearOut(pList)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqCoveragePart> part = ReqCoveragePart();
  if (!part) return REGDB_E_CLASSNOTREG;
  // The null pointer tells the part that no list of test ids was given, which it can tell apart
  // from a list that is empty.
  return part->GetCoverageTestConfigs(*InnerEntity(), nullptr, Recursive == VARIANT_TRUE, pList,
                                      AutomationObject(), ServerLink());
}

HRESULT CReq::GetCoverageTestConfigsByTestIds(BSTR TestIDs, VARIANT_BOOL Recursive, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetCoverageTestConfigsByTestIds", this);
  if (!ClearOut(pList)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqCoveragePart> part = ReqCoveragePart();
  if (!part) return REGDB_E_CLASSNOTREG;
  // A named local is needed because its address is passed; it lives until the part has returned. A
  // null TestIDs still gives the part a non-null pointer.
  const CBstr ids(TestIDs);
  return part->GetCoverageTestConfigs(*InnerEntity(), &ids, Recursive == VARIANT_TRUE, pList, AutomationObject(),
                                      ServerLink());
}

HRESULT CReq::Move(LONG NewFatherId, LONG NewOrder) {
  const CLogRecord trace = WrapperTrace("Move", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Move(NewFatherId, NewOrder);
}

// S_FALSE counts as success under SUCCEEDED, so a client must also look at the pointer, which is
// null for a direction such as 2.
HRESULT CReq::get_ReqTraceFactory(LONG TraceDirection, IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ReqTraceFactory", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  // Made with no lock held: making and binding a factory takes the
  // factory's lock, which comes before the entity's.
  if (TraceDirection != 0 && TraceDirection != 1) return S_FALSE;
  return InnerEntity()->get_ReqTraceFactory(TraceDirection, pVal);
}

HRESULT CReq::get_HasReqTraceability(LONG TraceDirection, VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasReqTraceability", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqTraceabilityPart> part = ReqTraceabilityPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  // Unlike get_ReqTraceFactory, the direction is not checked here and reaches the part as the
  // client gave it.
  return part->HasReqTraceability(*InnerEntity(), TraceDirection, pVal, AutomationObject(), ServerLink());
}

HRESULT CReq::GetLinkedEntities(IDispatch* Settings, BSTR* TableName, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetLinkedEntities", this);
  // Both pointers are tested before either is written, so when one of them is null the other keeps
  // the caller's value.
  if (!TableName || !pList) return E_POINTER;
  *TableName = nullptr;
  *pList = nullptr;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqTraceabilityPart> part = ReqTraceabilityPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  CBstr table;
  const HRESULT hr = part->GetLinkedEntities(*InnerEntity(), Settings, table, pList, ServerLink());
  // The list is written straight into the client's pointer by the part, while the table name
  // passes through a local text and is handed over on success alone.
  if (SUCCEEDED(hr)) *TableName = table.AllocSysString();
  return hr;
}

// Goes from the stored field to a type number, from the number to the customization's type, and
// wraps that in a CReqType for the client. A failure at any of these steps is returned with its
// own code and leaves the client's pointer as ClearOut set it.
HRESULT CReq::get_RequirementType(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_RequirementType", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  VARIANT stored;
  VariantInit(&stored);
  HRESULT hr = InnerEntity()->GetFieldValue(CBstr(u"RQ_TYPE_ID"), &stored, nullptr, true);
  if (FAILED(hr)) return hr;
  LONG typeId = 0;
  // This accepts the field as a number, as digits or as a name, so the form in which it is stored
  // does not matter here.
  hr = RequirementTypeId(ServerLink(), stored, typeId);
  // Cleared before the result is tested, so that success and failure both release the stored
  // value.
  VariantClear(&stored);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> type;
  if (FAILED(hr = RequirementType(ServerLink(), typeId, type))) return hr;
  return CReqType::Create(type.get(), pVal);
}

// Asks its own get_RequirementType, which also covers the missing entity: kNotAttached comes back
// from there. The icon is then the type's and not the single requirement's.
HRESULT CReq::get_Icon(IStream** pVal) {
  const CLogRecord trace = WrapperTrace("get_Icon", this);
  if (!ClearOut(pVal)) return E_POINTER;
  CComPtr<IDispatch> type;
  HRESULT hr = get_RequirementType(&type);
  if (FAILED(hr)) return hr;
  CComPtr<IReqType2> typed;
  // A type object without IReqType2, or a null one behind a success code, ends as E_FAIL, so the
  // call below has a valid pointer.
  if (!type || FAILED(type->QueryInterface(IReqType2::kIid, reinterpret_cast<void**>(&typed))) || !typed) {
    return E_FAIL;
  }
  return typed->get_Icon(pVal);
}

HRESULT CReq::get_HasRichContent(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasRichContent", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqContentPart> part = ReqContentPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->HasRichContent(*InnerEntity(), pVal, AutomationObject(), ServerLink());
}

// Needs no out argument: a success code is the whole answer, and the entity type, version and
// baseline ids go to the content part unchanged.
HRESULT CReq::LoadRichContent(BSTR RCEntityType, LONG RCEntityID, LONG RCVersionID, LONG RCBaselineID) {
  const CLogRecord trace = WrapperTrace("LoadRichContent", this);
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqContentPart> part = ReqContentPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->LoadRichContent(*InnerEntity(), CBstr(RCEntityType), RCEntityID, RCVersionID, RCBaselineID,
                               ServerLink());
}

// The image names travel as one text; it is not split here.
HRESULT CReq::SaveRichContent(BSTR RCEntityType, LONG RCEntityID, BSTR RCImagesNames) {
  const CLogRecord trace = WrapperTrace("SaveRichContent", this);
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqContentPart> part = ReqContentPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->SaveRichContent(*InnerEntity(), CBstr(RCEntityType), RCEntityID, CBstr(RCImagesNames), ServerLink());
}

HRESULT CReq::GenerateRichContentHTMLDocument(BSTR RCEntityType, LONG RCEntityID, BSTR* pPath) {
  const CLogRecord trace = WrapperTrace("GenerateRichContentHTMLDocument", this);
  if (!ClearOut(pPath)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IReqContentPart> part = ReqContentPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  CBstr path;
  // The path goes into a local first, so the client's string is allocated only when the document
  // was generated.
  const HRESULT hr =
      part->GenerateRichContentHTMLDocument(*InnerEntity(), CBstr(RCEntityType), RCEntityID, path, ServerLink());
  if (SUCCEEDED(hr)) *pPath = path.AllocSysString();
  return hr;
}

// member is for the trace, column is the field to copy down, and named is the word put into the
// error text. The failure code of the entity is dropped: the client sees 1421 whatever went wrong,
// reported under IReq2.
HRESULT CReq::Populate(const char* member, const char16_t* column, const char16_t* named) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!InnerEntity()) return kNotAttached;
  if (SUCCEEDED(InnerEntity()->PopulateValueToChildren(CBstr(column)))) return S_OK;
  // The server's reason is replaced by the one the user can act on.
  const std::u16string text = qv::core::FormatMessageText(qv::core::LoadStringResource(kPopulateFailedText), {named});
  return Global::MakeQvError(kPopulateFailed, text.c_str(), kReqClsid, IReq2::kIid);
}

// For this call the field is RQ_TARGET_RCYC and a failure text names "Cycle". The word is a
// literal and does not come from the string table.
HRESULT CReq::PopulateTargetCycleToChildren() {
  return Populate("PopulateTargetCycleToChildren", u"RQ_TARGET_RCYC", u"Cycle");
}

HRESULT CReq::PopulateTargetReleaseToChildren() {
  return Populate("PopulateTargetReleaseToChildren", u"RQ_TARGET_REL", u"Release");
}

// Takes any field name and, unlike Populate, returns the entity's own failure code with no 1421 in
// its place.
HRESULT CReq::PopulateValueToChildren(BSTR FieldName) {
  const CLogRecord trace = WrapperTrace("PopulateValueToChildren", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PopulateValueToChildren(CBstr(FieldName));
}

HRESULT CReq::get_VersionNumber(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_VersionNumber", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  // The entity is called and also handed its own reference, together with the prefix RQ that its
  // column names start with; get_VC and get_VersionData pass the same arguments.
  return InnerEntity()->get_VersionNumber(InnerEntityRef(), CBstr(u"RQ"), pVal, ServerLink());
}

HRESULT CReq::get_IsViewOnly(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IsViewOnly", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  // Needs neither reference, prefix nor link, and the entity writes the client's VARIANT_BOOL
  // directly.
  return InnerEntity()->get_IsViewOnly(pVal);
}

HRESULT CReq::get_VC(IDispatch** pVal) {
  // Traced as get_Vcs, so a search of the log for the member's own name does not find it.
  const CLogRecord trace = WrapperTrace("get_Vcs", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_VC(InnerEntityRef(), CBstr(u"RQ"), pVal, ServerLink());
}

HRESULT CReq::get_VersionData(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_VersionData", this);
  if (!ClearOut(pVal)) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_VersionData(InnerEntityRef(), CBstr(u"RQ"), pVal, ServerLink());
}

}  // namespace qv::requirements
