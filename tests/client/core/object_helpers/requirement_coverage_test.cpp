// A requirement's representative coverage: the request the test factory
// fills, the server call and the list made from its answer.
#include "client/core/entities/requirement_coverage.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_link.h"
#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::testing::FakeServerApi;

// Asks for the fields it is given and makes a list of one text per answer
// record, or no object at all when told to.
class TestFactory : public ITestFactoryService {
 public:
  // Puts the caller's fields into the request under FIELDS, where the test can find them again in
  // what the server receives.
  HRESULT FillFieldsRequest(CFrec& request, const VARIANT& fields) override {
    request.Add(u"FIELDS", CBstr(fields));
    return S_OK;
  }
  HRESULT BuildList(const CBstr& answer, VARIANT* list) override {
    built = answer;
    // Reports success but leaves `list` as it came, which is the case of a factory that made no
    // object.
    if (!makeObject) return S_OK;
    CComPtr<IList> made;
    CVariantList::CreateList(&made);
    VARIANT item;
    answer.CopyToVariant(&item);
    made->Add(item);
    VariantClear(&item);
    list->vt = VT_DISPATCH;
    // Detach gives the list's only reference to the variant, so whoever clears the variant
    // releases the list. The cast is needed because VT_DISPATCH promises an IDispatch pointer.
    list->pdispVal = static_cast<IDispatch*>(made.Detach());
    return S_OK;
  }
  // Stays empty until BuildList runs, so an empty text proves that no list was attempted.
  CBstr built;
  bool makeObject = true;
};

class Coverage : public ::testing::Test {
 protected:
  // The members below are ready before this body runs. It opens a complete session, login before
  // user session, because the call under test has to pass the link's guard.
  Coverage() {
    maker->testFactory = factory;
    link.SetServer(&server);
    link.NewContext();
    link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"u"), CBstr(), 0, 0, CBstr(),
                                                             CBstr(), CBstr(), CBstr());
    link.Context()->userSession = std::make_unique<CQvUserSession>(link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"),
                                                                   CBstr(u"D"), CBstr(u"P"), CBstr(), CBstr(u"8"),
                                                                   CBstr(), 0, CBstr());
  }
  std::shared_ptr<qv::testing::FakeServiceMaker> maker = std::make_shared<qv::testing::FakeServiceMaker>();
  // Built from `maker`, so it has to be declared after it.
  qv::testing::InstalledServices installed{maker};
  std::shared_ptr<TestFactory> factory = std::make_shared<TestFactory>();
  FakeServerApi server;
  // Declared after `server` and so destroyed before it, while the interface the link holds is
  // still there to be released.
  CRemApiLinkXPtr link;
};

// The text belongs to the returned variant, so each test clears it when done.
VARIANT Fields() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"TS_NAME,TS_STATUS");
  return v;
}

TEST_F(Coverage, RequestAndAnswer) {
  CFrec sent;
  std::u16string function;
  QV_FAKE_SERVER_ON(server, GenericFRecCall, [&](BSTR name, BSTR request, BSTR* answer) {
    function = qv::BstrView(name);
    // The request is parsed here, inside the handler, and its first record read so that the fields
    // can be looked up by name afterwards.
    sent.SetText(CBstr(request));
    sent.ReadRecord();
    *answer = qv::AllocBstr(u"{ID:4}");
    return S_OK;
  });
  VARIANT fields = Fields();
  CComPtr<IList> tests;
  // The three flags become RECURSIVE, OTHERS and DIRECT_LINKAGE in this order, written as Y, N and
  // Y. The id 31 travels as text.
  ASSERT_EQ(GetRepresentativeRequirementCoverage(31, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, fields, link, &tests),
            S_OK);
  VariantClear(&fields);
  EXPECT_EQ(function, u"GetRepresentativeRequirementCoverage");
  EXPECT_EQ(sent.Get(u"FIELDS"), CBstr(u"TS_NAME,TS_STATUS"));
  EXPECT_EQ(sent.Get(u"ID"), CBstr(u"31"));
  EXPECT_EQ(sent.Get(u"RECURSIVE"), CBstr(u"Y"));
  EXPECT_EQ(sent.Get(u"OTHERS"), CBstr(u"N"));
  EXPECT_EQ(sent.Get(u"DIRECT_LINKAGE"), CBstr(u"Y"));
  EXPECT_EQ(factory->built, CBstr(u"{ID:4}"));
  LONG count = 0;
  ASSERT_TRUE(tests);
  tests->get_Count(&count);
  EXPECT_EQ(count, 1);
}

TEST_F(Coverage, Failures) {
  VARIANT fields = Fields();
  // No handler is installed yet; the missing out pointer alone decides the result.
  EXPECT_EQ(GetRepresentativeRequirementCoverage(1, 0, 0, 0, fields, link, nullptr), E_POINTER);

  // The server's failure is the product error it carries.
  QV_FAKE_SERVER_ON(server, GenericFRecCall, [](BSTR, BSTR, BSTR*) {
    return Global::MakeQvError(1600, u"server refused", IID_NULL, IID_NULL);
  });
  CComPtr<IList> tests;
  EXPECT_EQ(GetRepresentativeRequirementCoverage(1, 0, 0, 0, fields, link, &tests), qv::core::ProductHResult(1600));
  EXPECT_FALSE(tests);
  EXPECT_EQ(factory->built, CBstr());  // no list from a failed call

  QV_FAKE_SERVER_ON(server, GenericFRecCall, [](BSTR, BSTR, BSTR* answer) {
    *answer = qv::AllocBstr(u"");
    return S_OK;
  });
  // The server call succeeds now, but the factory makes no object. That must not pass as success
  // with a null list, so E_POINTER is expected.
  factory->makeObject = false;
  EXPECT_EQ(GetRepresentativeRequirementCoverage(1, 0, 0, 0, fields, link, &tests), E_POINTER);

  // This link has a server but no context. The guard's exception must be turned into a returned
  // code.
  CRemApiLinkXPtr closed;  // no project: the guard refuses the call
  closed.SetServer(&server);
  EXPECT_EQ(GetRepresentativeRequirementCoverage(1, 0, 0, 0, fields, closed, &tests), qv::core::ProductHResult(1021));
  // The link is the open one again, so the missing factory is the only thing left to fail.
  maker->testFactory = nullptr;
  EXPECT_EQ(GetRepresentativeRequirementCoverage(1, 0, 0, 0, fields, link, &tests), CLASS_E_CLASSNOTAVAILABLE);
  VariantClear(&fields);
}

}  // namespace
