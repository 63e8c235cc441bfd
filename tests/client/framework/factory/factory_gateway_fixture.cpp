/*
 * Prepares a store of six defects and four requirements, opens a sample project on it through the
 * gateway and binds a defect factory to the open connection. SetUp fills the customization and the
 * store before the project opens and makes the factory last; TearDown starts with the factory and
 * works back. The remaining helpers run a list and read the gateway's log, so a test can compare
 * what came back with what was asked.
 */
#include "tests/client/framework/factory/factory_gateway_fixture.h"

#include "client/core/module/module_settings.h"
#include "client/framework/fields/system_fields_service.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/support/sample_project_login.h"

namespace qv::testing {

using gateway::ColumnType;

void FactoryAtTheGateway::SetUp() {
  // A fatal failure here leaves SetUp at once, and TearDown still runs, with connection_ and
  // factory_ possibly null.
  ASSERT_NO_FATAL_FAILURE(LoadTransport());

  customization_->rows = FieldRows();
  // Goes together with the version column BugTable names: the flag has to change both the field
  // metadata and the store's schema.
  if (versionedBugs_) {
    customization_->rows.push_back(
        Field(u"BG_VTS", u"BUG", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
  }
  maker_->customization = customization_;
  InstallProjectServiceMaker(maker_);
  InstallSystemFields();

  store_.AddTable(BugTable());
  // Indexed by id - 1, so Open is 1, 3 and 5, Fixed is 2 and 6, and Closed is 4; tests count on
  // these ids.
  const char16_t* statuses[] = {u"Open", u"Fixed", u"Open", u"Closed", u"Open", u"Fixed"};
  for (long id = 1; id <= 6; ++id) {
    const std::u16string n = qv::text::Utf8ToUtf16(std::to_string(id));
    store_.Insert(u"BUG", id, {{u"BG_STATUS", statuses[id - 1]}, {u"BG_SUMMARY", u"Defect " + n},
                               {u"BG_USER_01", u"u" + n}, {u"BG_USER_02", u"w" + n},
                               {u"BG_VTS", u"1"}});
  }
  // A requirements tree: a folder, two requirements below it and one below
  // the first of them.
  std::vector<std::pair<std::u16string, ColumnType>> reqColumns{{u"RQ_FATHER_ID", ColumnType::kNumber},
                                                                {u"RQ_REQ_STATUS", ColumnType::kText}};
  reqColumns.insert(reqColumns.end(), moreReqColumns_.begin(), moreReqColumns_.end());
  store_.AddTable({u"REQ", u"RQ_REQ_ID", reqColumns, u"", u""});
  // Row 3 hangs below 2 and 2 below 1, so a hierarchical list matching only 3 also brings 1 and 2.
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

  BeforeProjectOpens();
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));

  factory_ = std::make_unique<TableFactory>(2, u"BUG");
  ASSERT_EQ(factory_->InitializeFactory(2, Key(-1), false, connectionObject_->Link()), S_OK);
}

gateway::TableSchema FactoryAtTheGateway::BugTable() const {
  return {u"BUG",
          u"BG_BUG_ID",
          {{u"BG_STATUS", ColumnType::kText},
           {u"BG_SUMMARY", ColumnType::kText},
           {u"BG_USER_01", ColumnType::kText},
           {u"BG_USER_02", ColumnType::kText},
           {u"BG_VTS", ColumnType::kText}},
          u"",
          versionedBugs_ ? u"BG_VTS" : u""};
}

void FactoryAtTheGateway::TearDown() {
  // The factory is bound with the connection's link, so it goes before the connection is released.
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
    // Keeps log order from the first request on, so a test's second list is at index 1.
    if (request.call && request.call->function == function) sent.push_back(request.call->TextInput(0));
  }
  return sent;
}

HRESULT FactoryAtTheGateway::List(const std::u16string& filter, FetchListParams& params) {
  // Replaces any filter already in params; the fields and grouping stay as the caller set them.
  params.filter = CBstr(filter);
  return factory_->FetchList(params);
}

std::vector<LONG> FactoryAtTheGateway::Ids(const FetchListParams& params) {
  std::vector<LONG> ids;
  // Reads lVal without checking the variant's type, so the keys must be VT_I4.
  for (const VARIANT& key : params.keys) ids.push_back(key.lVal);
  return ids;
}

}  // namespace qv::testing
