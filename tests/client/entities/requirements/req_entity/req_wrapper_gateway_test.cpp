// The requirement's automation object over a real requirement at the
// gateway: its faces where late-bound clients know them, its own members,
// the read-only and unoffered ones, the trace factory by direction, and
// the coverage requests it hands to the coverage part.
#include <gtest/gtest.h>

#include <vector>

#include "client/entities/requirements/req_entity/req_parts.h"
#include "client/entities/requirements/req_entity/req_wrapper.h"
#include "client/idl/requirement_faces.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/requirements/req_entity/req_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

using namespace qv::requirements;

// Records the coverage requests the automation object hands over.
class RecordingCoverage final : public IReqCoverPart {
 public:
  // The arguments of one AddCoverage call, comparable as a whole so that a test can check the full
  // list in a single expectation.
  struct Request {
    LONG kind, parent, item;
    std::u16string filter, typeId;
    bool operator==(const Request&) const = default;
  };
  std::vector<Request> requests;
  HRESULT AddCoverage(CQvBaseReq&, LONG kind, LONG parent, LONG item, const CBstr& filter, const CRemApiLinkXPtr&,
                      const CBstr& typeId) override {
    // The texts are copied, so an entry stays valid after the caller has freed the filter it
    // passed.
    requests.push_back({kind, parent, item, filter.Str(), typeId.Str()});
    return S_OK;
  }
  // This and the members below succeed without recording, so a request that came here by mistake
  // would be missing from the list.
  HRESULT AddCriteriaToCoverage(CQvBaseReq&, const CBstr&, const CRemApiLinkXPtr&, const CBstr&,
                                const VARIANT&) override {
    return S_OK;
  }
  HRESULT AddConfigurationsToCoverage(CQvBaseReq&, const CBstr&, const CRemApiLinkXPtr&, const CBstr&,
                                      const VARIANT&) override {
    return S_OK;
  }
  HRESULT CoverageFactory(CQvBaseReq&, IDispatch**, const CRemApiLinkXPtr&) override { return S_OK; }
};

class ReqWrapperAtTheGateway : public RequirementsAtTheGateway {
 protected:
  // The part is installed outside the fixture object and would outlast the test. Taking it out
  // restores the state in which coverage calls answer REGDB_E_CLASSNOTREG.
  void TearDown() override {
    SetReqCoverPart(nullptr);
    RequirementsAtTheGateway::TearDown();
  }
  // Fetches the requirement and asks it for one face. The result is null when either step fails,
  // so callers assert it before use.
  template <class Face>
  CComPtr<Face> As(LONG id) {
    CComPtr<IBaseField> item = Item(id);
    CComPtr<Face> face;
    if (item) item->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
};

// The upper 16 bits of a DISPID hold the place of the face and the lower ones tell its members
// apart: an id of the form 0x0002xxxx belongs to face 2. Moving a face would change the ids
// late-bound clients see.
TEST_F(ReqWrapperAtTheGateway, LateBoundNamesCarryThePlaceOfTheirFace) {
  CComPtr<IDispatch> requirement = As<IDispatch>(2);
  ASSERT_TRUE(requirement);
  const struct {
    const char16_t* name;
    unsigned face;
  } names[] = {{u"Paragraph", 0},       {u"TypeId", 0},          {u"AddTestToCoverage", 1},
               {u"BugLinkFactory", 2},  {u"AnalyzeAndSave", 7},  {u"IgnoreInAnalysis", 8},
               {u"AssessFCLevel", 9},   {u"VersionNumber", 11},  {u"LoadRichContent", 12}};
  for (const auto& n : names) {
    LPOLESTR asked[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(n.name))};
    DISPID id = 0;
    ASSERT_EQ(requirement->GetIDsOfNames(IID_NULL, asked, 1, 0, &id), S_OK) << qv::text::Utf16ToUtf8(n.name);
    // The cast to unsigned keeps the shift from carrying a sign bit into the face number.
    EXPECT_EQ(static_cast<unsigned>(id) >> 16, n.face) << qv::text::Utf16ToUtf8(n.name);
  }
  CComPtr<_IBaseFieldInternal2> internal = As<_IBaseFieldInternal2>(2);
  ASSERT_TRUE(internal);
  LONG type = 0;
  EXPECT_EQ(internal->get_ObjectType(&type), S_OK);
  EXPECT_EQ(type, 7);
}

// Reads each property against the fixture's requirement 2, and writes the name through one face to
// read it back as a column through another.
TEST_F(ReqWrapperAtTheGateway, PropertiesReadAndWriteTheRequirementsColumns) {
  CComPtr<IReq3> requirement = As<IReq3>(2);
  ASSERT_TRUE(requirement);
  BSTR name = nullptr;
  ASSERT_EQ(requirement->get_Name(&name), S_OK);
  EXPECT_EQ(qv::BstrView(name), u"Login");
  SysFreeString(name);
  BSTR renamed = qv::AllocBstr(u"Sign in");
  EXPECT_EQ(requirement->put_Name(renamed), S_OK);
  SysFreeString(renamed);
  CComPtr<IBaseField> field = As<IBaseField>(2);
  // The face was fetched separately, so the new name has to be in the requirement's values and not
  // just in the object that took the put.
  EXPECT_EQ(Read(field.get(), u"RQ_REQ_NAME"), u"Sign in");
  LONG sons = -1;
  LONG parent = -1;
  EXPECT_EQ(requirement->get_Count(&sons), S_OK);
  EXPECT_EQ(requirement->get_ParentId(&parent), S_OK);
  EXPECT_EQ(sons, 1);
  EXPECT_EQ(parent, 1);
  // The orders of 2 (4) and its father 1 (2), below the root.
  BSTR paragraph = nullptr;
  EXPECT_EQ(requirement->get_Paragraph(&paragraph), S_OK);
  // Only the end is compared, because what stands before it comes from the root. The father's
  // order comes first, then the requirement's own: 2, then 4.
  EXPECT_TRUE(qv::BstrView(paragraph).ends_with(u"2.4")) << qv::text::Utf16ToUtf8(qv::BstrView(paragraph));
  SysFreeString(paragraph);
  BSTR typeId = nullptr;
  EXPECT_EQ(requirement->get_TypeId(&typeId), S_OK);
  EXPECT_EQ(qv::BstrView(typeId), u"3");
  SysFreeString(typeId);
}

TEST_F(ReqWrapperAtTheGateway, ReadOnlyAndUnofferedMembersChangeNothing) {
  CComPtr<IReq3> requirement = As<IReq3>(2);
  ASSERT_TRUE(requirement);
  // Both values are tried, so the put is refused even where it would not change the flag.
  for (const VARIANT_BOOL value : {VARIANT_TRUE, VARIANT_FALSE}) {
    const HRESULT hr = requirement->put_IsFolder(value);
    EXPECT_EQ(static_cast<ULONG>(hr), 0x80040558u);
    EXPECT_EQ(TakeThreadErrorDescription(), u"IsFolder property is read-only");
  }
  // A marker that is never followed. It must still be there afterwards, which shows that the
  // unoffered member leaves its result alone; the 42 below does the same for a number.
  IDispatch* untouched = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(requirement->get_ReqSummaryStatus(&untouched), E_NOTIMPL);
  EXPECT_EQ(untouched, reinterpret_cast<IDispatch*>(0x1));
  CComPtr<ISupportRBTAnalysisParent> parent = As<ISupportRBTAnalysisParent>(2);
  ASSERT_TRUE(parent);
  LONG hours = 42;
  EXPECT_EQ(parent->get_FPLevelTestingEffortInHours(1, &hours), E_NOTIMPL);
  EXPECT_EQ(hours, 42);
}

TEST_F(ReqWrapperAtTheGateway, TraceFactoriesByDirection) {
  CComPtr<IReq2> requirement = As<IReq2>(2);
  ASSERT_TRUE(requirement);
  EXPECT_EQ(requirement->get_ReqTraceFactory(0, nullptr), E_POINTER);
  IDispatch* none = reinterpret_cast<IDispatch*>(0x1);
  // An unknown direction is no failure: S_FALSE passes a SUCCEEDED test, so a caller has to look
  // at the pointer, which is set to null.
  EXPECT_EQ(requirement->get_ReqTraceFactory(2, &none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  for (const LONG direction : {0, 1}) {
    CComPtr<IDispatch> factory;
    EXPECT_EQ(requirement->get_ReqTraceFactory(direction, &factory), S_OK);
    EXPECT_TRUE(factory);
    // A new one on every call.
    CComPtr<IDispatch> again;
    EXPECT_EQ(requirement->get_ReqTraceFactory(direction, &again), S_OK);
    // The first factory is still held here, so a different address does mean a different object
    // and not memory used again.
    EXPECT_TRUE(again && again.get() != factory.get());
  }
  // The defect-link factory, by contrast, is kept.
  CComPtr<ILinkable> linkable = As<ILinkable>(2);
  ASSERT_TRUE(linkable);
  CComPtr<IDispatch> links;
  CComPtr<IDispatch> linksAgain;
  EXPECT_EQ(linkable->get_BugLinkFactory(&links), S_OK);
  EXPECT_EQ(linkable->get_BugLinkFactory(&linksAgain), S_OK);
  EXPECT_TRUE(links && links.get() == linksAgain.get());
}

TEST_F(ReqWrapperAtTheGateway, AFailedPopulateNamesTheCycleOrTheRelease) {
  // The inner cast makes the code a negative 32-bit number before it is widened, so it reaches the
  // client with its sign, as an HRESULT has it.
  gateway_.Serve(u"PopulateReqReleaseValue",
                 gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 5000)), u"refused"));
  CComPtr<IReq2> requirement = As<IReq2>(2);
  ASSERT_TRUE(requirement);
  // The server's own code, 0x80040000 + 5000, is replaced by one that both members share. Only the
  // description tells a failed release from a failed cycle.
  EXPECT_EQ(static_cast<ULONG>(requirement->PopulateTargetReleaseToChildren()), 0x8004058Du);
  EXPECT_EQ(TakeThreadErrorDescription(),
            u"Unable to complete the assignment of sub-requirements to the selected Release.");
  EXPECT_EQ(static_cast<ULONG>(requirement->PopulateTargetCycleToChildren()), 0x8004058Du);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Unable to complete the assignment of sub-requirements to the selected Cycle.");
  // The release member was called first, so the first request is its own and must name the release
  // column.
  EXPECT_EQ(EntryOf(Sent(u"PopulateReqReleaseValue").front(), u"FIELD_NAME"), u"RQ_TARGET_REL");
}

// Calls members of two faces and compares what reaches the installed part, one entry for each call
// in the order made.
TEST_F(ReqWrapperAtTheGateway, CoverageMembersSendOneRequestEachWithTheRequirementsOwnType) {
  CComPtr<IReq3> requirement = As<IReq3>(2);
  CComPtr<ICoverableReq2> coverable = As<ICoverableReq2>(2);
  ASSERT_TRUE(requirement && coverable);
  // Neither a result nor an input here: the three members that take it must leave the 77 as it
  // was.
  LONG realOrder = 77;
  // Nothing covers until the coverage part is installed.
  EXPECT_EQ(coverable->AddTestToCoverage(5), REGDB_E_CLASSNOTREG);
  const auto part = std::make_shared<RecordingCoverage>();
  SetReqCoverPart(part);
  BSTR filter = qv::AllocBstr(u"[Filter]{TS_STATUS:Ready}");
  EXPECT_EQ(requirement->AddCoverage(5, 3, &realOrder), S_OK);
  EXPECT_EQ(requirement->AddCoverageEx(9, 3, &realOrder), S_OK);
  EXPECT_EQ(requirement->AddCoverageByFilter(9, 3, filter, &realOrder), S_OK);
  EXPECT_EQ(coverable->AddTestToCoverage(5), S_OK);
  // A null filter has to arrive as an empty text, the same as from the members that take no
  // filter.
  EXPECT_EQ(coverable->AddSubjectToCoverage(9, nullptr), S_OK);
  EXPECT_EQ(coverable->AddTestInstanceToCoverage(11), S_OK);
  EXPECT_EQ(coverable->AddTestsFromTestSetToCoverage(4, filter), S_OK);
  SysFreeString(filter);
  EXPECT_EQ(realOrder, 77);
  const std::u16string type = u"3";
  const std::u16string f = u"[Filter]{TS_STATUS:Ready}";
  // Tests and subjects go out as kind 10, test instances and test sets as kind 12. A single item
  // travels as item with parent -1, a container as parent with item -1: test 5 gives {10, -1, 5},
  // subject 9 gives {10, 9, -1}. The order 3 passed to AddCoverage appears nowhere, and the call
  // made before the part was installed left no entry.
  EXPECT_EQ(part->requests, (std::vector<RecordingCoverage::Request>{{10, -1, 5, u"", type},
                                                                   {10, 9, -1, u"", type},
                                                                   {10, 9, -1, f, type},
                                                                   {10, -1, 5, u"", type},
                                                                   {10, 9, -1, u"", type},
                                                                   {12, -1, 11, u"", type},
                                                                   {12, 4, -1, f, type}}));
}

}  // namespace
}  // namespace qv::testing
