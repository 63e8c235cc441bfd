#include "tests/client/framework/factory/factory_gateway_fixture.h"

#include <dlfcn.h>

#include "client/core/module/module_settings.h"
#include "client/framework/fields/system_fields_service.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"

namespace qv::testing {

using gateway::ColumnType;

void FactoryAtTheGateway::SetUp() {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  library_ = dlopen(QV_WIRESPAN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library_, nullptr) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(library_, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg(), S_OK);
  PutSetting(u"PING_ENABLE", u"N");

  customization_->rows = BugFieldRows();
  maker_->customization = customization_;
  InstallProjectServiceMaker(maker_);
  InstallSystemFields();

  store_.AddTable({u"BUG",
                   u"BG_BUG_ID",
                   {{u"BG_STATUS", ColumnType::kText},
                    {u"BG_SUMMARY", ColumnType::kText},
                    {u"BG_USER_01", ColumnType::kText},
                    {u"BG_USER_02", ColumnType::kText}},
                   u"",
                   u""});
  const char16_t* statuses[] = {u"Open", u"Fixed", u"Open", u"Closed", u"Open", u"Fixed"};
  for (long id = 1; id <= 6; ++id) {
    const std::u16string n = qv::text::Utf8ToUtf16(std::to_string(id));
    store_.Insert(u"BUG", id, {{u"BG_STATUS", statuses[id - 1]}, {u"BG_SUMMARY", u"Defect " + n},
                               {u"BG_USER_01", u"u" + n}, {u"BG_USER_02", u"w" + n}});
  }
  // A requirements tree: a folder, two requirements below it and one below
  // the first of them.
  store_.AddTable({u"REQ", u"RQ_REQ_ID", {{u"RQ_FATHER_ID", ColumnType::kNumber}, {u"RQ_REQ_STATUS", ColumnType::kText}},
                   u"", u""});
  store_.SetParentColumn(u"REQ", u"RQ_FATHER_ID");
  store_.Insert(u"REQ", 1, {{u"RQ_FATHER_ID", u"0"}, {u"RQ_REQ_STATUS", u"Not Covered"}});
  store_.Insert(u"REQ", 2, {{u"RQ_FATHER_ID", u"1"}, {u"RQ_REQ_STATUS", u"Failed"}});
  store_.Insert(u"REQ", 3, {{u"RQ_FATHER_ID", u"2"}, {u"RQ_REQ_STATUS", u"Passed"}});
  store_.Insert(u"REQ", 4, {{u"RQ_FATHER_ID", u"1"}, {u"RQ_REQ_STATUS", u"Failed"}});
  project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                      std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
  requests_ = std::make_unique<gateway::EntityRequests>(
      gateway_, store_, std::vector<gateway::FetchFunction>{{u"GetBugValue", u"BUG"}, {u"GetReqValue", u"REQ"}},
      gateway::RowLock{u"alice", u"alice-pc"});
  requests_->ServePosts(gateway_, {{u"PostBug", u"BUG", u"", {}}});

  CComObject<CQvConnection>* object = nullptr;
  ASSERT_EQ(CComObject<CQvConnection>::CreateInstance(&object), S_OK);
  connection_ = CComPtr<IQvConnection13>(object);
  connectionObject_ = object;
  const auto call = [](const std::u16string& a, const std::u16string& b, auto member) {
    BSTR x = qv::AllocBstr(a);
    BSTR y = qv::AllocBstr(b);
    const HRESULT hr = member(x, y);
    SysFreeString(x);
    SysFreeString(y);
    return hr;
  };
  BSTR url = qv::AllocBstr(qv::text::Utf8ToUtf16(gateway_.BaseUrl()));
  ASSERT_EQ(connection_->InitConnectionEx(url), S_OK);
  SysFreeString(url);
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  ASSERT_EQ(call(account.user, account.password, [&](BSTR u, BSTR p) { return connection_->Login(u, p); }), S_OK);
  ASSERT_EQ(call(std::u16string(gateway::SampleProject::kDomain), std::u16string(gateway::SampleProject::kProject),
                 [&](BSTR d, BSTR p) { return connection_->Connect(d, p); }),
            S_OK);

  factory_ = std::make_unique<TableFactory>(2, u"BUG");
  ASSERT_EQ(factory_->InitializeFactory(2, Key(-1), false, object->Link()), S_OK);
}

void FactoryAtTheGateway::TearDown() {
  factory_.reset();
  if (connection_) {
    connection_->DisconnectProject();
    connection_->ReleaseConnection();
    connection_.Release();
  }
  requests_.reset();
  gateway_.Stop();
  project_.reset();
  InstallProjectServiceMaker(nullptr);
  CoUninitialize();
}

std::vector<std::u16string> FactoryAtTheGateway::Sent(std::u16string_view function) {
  std::vector<std::u16string> sent;
  for (const gateway::GatewayRequest& request : gateway_.Log().Requests()) {
    if (request.call && request.call->function == function) sent.push_back(request.call->TextInput(0));
  }
  return sent;
}

HRESULT FactoryAtTheGateway::List(const std::u16string& filter, FetchListParams& params) {
  params.filter = CBstr(filter);
  return factory_->FetchList(params);
}

std::vector<LONG> FactoryAtTheGateway::Ids(const FetchListParams& params) {
  std::vector<LONG> ids;
  for (const VARIANT& key : params.keys) ids.push_back(key.lVal);
  return ids;
}

}  // namespace qv::testing
