// The step-parameter collection and the connection's text parser through
// the transport, at the gateway whose store holds the test parameters and
// the values owners stored: what a refresh reads, and what a save of new,
// changed and cleared values leaves in the store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/module/module_settings.h"
#include "client/entities/test_plan/step_params/install.h"
#include "client/entities/test_plan/step_params/step_params.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/client/support/transport_gateway.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::testing {
namespace {

using qv::test_plan::CStepParams;

// Runs step-parameter collections against stored rows: the fixture fills two tables, sets up a
// gateway that answers from them and opens a project over it. SetUp goes from the tables through
// the project and the request handlers to the connection, because the later parts use the earlier
// ones. Collections come from StepCollection, which reads the store anew, so a test sees the
// effect of a save either in the stored row or by reading the value through a second collection.
// The parser test needs just the open connection.
class StepParamsAtTheGateway : public TransportGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LoadTransport());
    InstallProjectServiceMaker(std::make_shared<FakeServiceMaker>());
    qv::test_plan::InstallTextParserCreator();
    store_.AddTable(gateway::TestParamsSchema());
    store_.AddTable(gateway::StepParamsSchema());
    // Test 3 has the parameters url and user; its step 21 stored a url.
    store_.Insert(u"TEST_PARAMS", 5, {{u"TP_TEST_ID", u"3"}, {u"TP_NAME", u"url"}});
    store_.Insert(u"TEST_PARAMS", 6, {{u"TP_TEST_ID", u"3"}, {u"TP_NAME", u"user"}});
    store_.Insert(u"TEST_PARAMS", 9, {{u"TP_TEST_ID", u"4"}, {u"TP_NAME", u"other"}});
    store_.Insert(u"STEP_PARAMS", 7, {{u"SP_PARAM_ID", u"5"}, {u"SP_OWNER_ID", u"21"}, {u"SP_ENTITY", u"DESSTEPS"},
                                      {u"SP_PARAM_ACTUAL_VALUE", u"http://old"}});
    project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                        std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
    requests_ = std::make_unique<gateway::EntityRequests>(gateway_, store_, std::vector<gateway::FetchFunction>{},
                                                          gateway::RowLock{u"alice", u"alice-pc"});
    requests_->ServeSimpleKeyTables(gateway_, {{u"STEP_PARAMS", u"SP_PARAM_ID", u""}});
    requests_->ServeStepParams(gateway_);
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
  }
  // SetUp can stop half-way on a fatal failure, and TearDown still runs, hence the check of
  // connection_. The connection goes first, while the gateway can still answer its disconnect; COM
  // is closed last, after the interface pointer held here is released.
  void TearDown() override {
    if (connection_) {
      connection_->DisconnectProject();
      connection_->ReleaseConnection();
      connection_.Release();
    }
    requests_.reset();
    gateway_.Stop();
    project_.reset();
    RegisterConnectionObjectCreator(u"CTextParser", {});
    InstallProjectServiceMaker(nullptr);
    CoUninitialize();
  }

  // A new collection for step 21 of test 3, loaded at once. Nothing is shared between two results,
  // so a value seen in the second must have come from the store. The pointer is only good for
  // tests that keep the connection open, as the refresh uses its link.
  CComPtr<CComObject<CStepParams>> StepCollection() {
    CComObject<CStepParams>* made = nullptr;
    EXPECT_EQ(CComObject<CStepParams>::CreateInstance(&made), S_OK);
    CComPtr<CComObject<CStepParams>> params(made);
    EXPECT_EQ(params->RefreshFromServer({4, 3, 21, -1}, connectionObject_->Link(), 0, false), S_OK);
    return params;
  }
  // The result is read even when the call is expected to fail. The key's string belongs to this
  // method and is freed before it returns.
  template <class P>
  std::u16string Value(const P& params, const char16_t* name, HRESULT expected = S_OK) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = qv::AllocBstr(name);
    Arg value;
    EXPECT_EQ(params->get_ParamValue(key, value.Out()), expected);
    VariantClear(&key);
    return value.Str();
  }
  // A null value means clearing the parameter, which is not the same as storing an empty text: it
  // leads to ClearParam.
  HRESULT Put(IStepParams* params, const char16_t* name, const char16_t* value) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = qv::AllocBstr(name);
    const HRESULT hr = value ? params->put_ParamValue(key, Arg(value)) : params->ClearParam(key);
    VariantClear(&key);
    return hr;
  }

  gateway::ProjectStore store_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::SampleProject> project_;
  std::unique_ptr<gateway::EntityRequests> requests_;
  CComPtr<IQvConnection13> connection_;
  // Not a reference of its own: it is usable only as long as connection_ holds the object.
  CQvConnection* connectionObject_ = nullptr;
};

TEST_F(StepParamsAtTheGateway, SavedValuesAreWhatTheNextRefreshReads) {
  auto params = StepCollection();
  LONG count = 0;
  ASSERT_EQ(params->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2) << "the parameters of the step's test";
  EXPECT_EQ(Value(params, u"url"), u"http://old");
  EXPECT_EQ(Value(params, u"user"), u"");

  ASSERT_EQ(Put(params.get(), u"url", u"http://new"), S_OK);
  ASSERT_EQ(Put(params.get(), u"user", u"alice"), S_OK);
  EXPECT_EQ(params->Save(), S_FALSE) << "no step is loaded to be told";
  EXPECT_EQ(requests_->Stored(u"STEP_PARAMS", 7, u"SP_PARAM_ACTUAL_VALUE"), u"http://new");
  // The parameter user had no row, so its value makes a new one, 8, next to the existing 7. The
  // row ties parameter 6 to owner 21, while the url's new value replaced the old one in row 7.
  EXPECT_EQ(requests_->Stored(u"STEP_PARAMS", 8, u"SP_PARAM_ACTUAL_VALUE"), u"alice");
  EXPECT_EQ(requests_->Stored(u"STEP_PARAMS", 8, u"SP_OWNER_ID"), u"21");
  EXPECT_EQ(requests_->Stored(u"STEP_PARAMS", 8, u"SP_PARAM_ID"), u"6");

  auto again = StepCollection();
  EXPECT_EQ(Value(again, u"user"), u"alice");
  ASSERT_EQ(Put(again.get(), u"url", nullptr), S_OK);
  EXPECT_EQ(again->Save(), S_FALSE);
  // Clearing removes the whole row instead of emptying its value column; the next refresh then
  // reads the parameter as empty.
  EXPECT_EQ(requests_->Stored(u"STEP_PARAMS", 7, u"SP_PARAM_ACTUAL_VALUE"), u"(no row)");
  EXPECT_EQ(Value(StepCollection(), u"url"), u"");
}

TEST_F(StepParamsAtTheGateway, TheConnectionHandsOutATextParser) {
  CComPtr<IDispatch> object;
  ASSERT_EQ(connection_->get_TextParam(&object), S_OK);
  CComPtr<ITextParser> parser;
  ASSERT_EQ(object->QueryInterface(IID_ITextParser, reinterpret_cast<void**>(&parser)), S_OK);
  ASSERT_EQ(parser->put_Text(Arg(u"<<<a>>>")), S_OK);
  LONG count = 0;
  ASSERT_EQ(parser->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  // The first parser is still held here. Were it released, the second could be made at the same
  // address and the comparison would prove nothing.
  CComPtr<IDispatch> second;
  ASSERT_EQ(connection_->get_TextParam(&second), S_OK);
  EXPECT_NE(second.get(), object.get()) << "a new parser on every request";
}

}  // namespace
}  // namespace qv::testing
