/*
 * Builds a running client session for entity tests and gives them shorthands for driving entities
 * and looking at the traffic. SetUp fills a store with rows, puts its handlers on the loopback
 * gateway, opens a session and stacks the entity server, the fetch-and-lock object and the
 * services on it, each made from the one before. Entities from Bug and NewBug call those services,
 * so their requests travel through the gateway, whose log CallsOf searches. ChangeOnServer goes to
 * the store directly and leaves the entities unaware. TearDown takes the stack apart from the top.
 */
#include "tests/client/framework/entity_object_gateway/entity_gateway_fixture.h"

#include "client/core/module/module_settings.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {

using gateway::ColumnType;

// Tests may change type_ before they make an entity: with an empty versionStampColumn, for
// example, LockEntity answers S_FALSE and sends nothing.
EntityAtTheGateway::EntityAtTheGateway(long lockTimeOutHours) : lockTimeOut_(lockTimeOutHours) {
  type_.typeNumber = 1;
  type_.tableName = u"BUG";
  type_.versionStampColumn = u"BG_VTS";
  type_.fetchChunkSize = 3;
  type_.typeGuid = GUID{0x5f0a2c11, 0x7b3e, 0x4d21, {0x9a, 0x55, 0x31, 0xc2, 0x8e, 0x40, 0x6b, 0x17}};
}

void EntityAtTheGateway::SetUp() {
  ASSERT_NO_FATAL_FAILURE(LoadTransport());

  store_.AddTable({u"BUG",
                   u"BG_BUG_ID",
                   {{u"BG_STATUS", ColumnType::kText},
                    {u"BG_SUMMARY", ColumnType::kText},
                    {u"BG_VTS", ColumnType::kText},
                    {u"BG_USER_01", ColumnType::kText}},
                   u"",
                   u"BG_VTS"});
  const char16_t* statuses[] = {u"Open", u"Fixed", u"Closed", u"Reopen", u"New"};
  // Tests rely on these values: id 4, for example, gets statuses[3], "Reopen", with "Defect 4",
  // "u4" and version stamp "1".
  for (long id = 1; id <= 5; ++id) {
    store_.Insert(u"BUG", id,
                  {{u"BG_STATUS", statuses[id - 1]},
                   {u"BG_SUMMARY", u"Defect " + qv::text::Utf8ToUtf16(std::to_string(id))},
                   {u"BG_VTS", u"1"},
                   {u"BG_USER_01", u"u" + qv::text::Utf8ToUtf16(std::to_string(id))}});
  }
  project_ = std::make_unique<gateway::SampleProject>(
      gateway_, std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
  // Locks asked for through the gateway are held as alice at alice-pc, so a test that needs a
  // foreign lock puts one into the store under another name.
  requests_ = std::make_unique<gateway::EntityRequests>(
      gateway_, store_, std::vector<gateway::FetchFunction>{{u"GetBugValue", u"BUG"}},
      gateway::RowLock{u"alice", u"alice-pc"}, lockTimeOut_);

  CQvConnection* object = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, object));

  // The entity server works on the project data of the session just opened, so this can't come
  // before OpenSampleProject.
  const CRemApiLinkXPtr& link = object->Link();
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(link, project), S_OK);
  server_ = std::make_unique<CProjectEntityServer>(project, link, &IQvServerApi::GetBugValue);
  fetchAndLock_ = std::make_unique<CEntityFetchAndLock>(*server_);
  services_ = std::make_unique<ServerBackedServices>(*fetchAndLock_);
}

// services_ holds a plain reference to *fetchAndLock_, so it goes first.
void EntityAtTheGateway::TearDown() {
  services_.reset();
  fetchAndLock_.reset();
  server_.reset();
  // The connection is null when SetUp failed before opening it. Disconnecting talks to the
  // gateway, so it comes before Stop.
  if (connection_) {
    connection_->DisconnectProject();
    connection_->ReleaseConnection();
    connection_.Release();
  }
  requests_.reset();
  gateway_.Stop();
  project_.reset();
  // COM is closed last, because no interface pointer may be released after it.
  CoUninitialize();
}

std::unique_ptr<CQvBaseField> EntityAtTheGateway::Bug(long id, const std::vector<long>& list) {
  return Bug(std::u16string(), id, list);
}

std::unique_ptr<CQvBaseField> EntityAtTheGateway::Bug(const std::u16string& keyText, long id,
                                                      const std::vector<long>& list) {
  auto entity = std::make_unique<CQvBaseField>(type_, *services_);
  VARIANT key;
  VariantInit(&key);
  // An empty key text means the entity is keyed by its number; otherwise the text is the key and
  // id only finds the place in the list.
  if (keyText.empty()) {
    key.vt = VT_I4;
    key.lVal = id;
  } else {
    CBstr(keyText).CopyToVariant(&key);
  }
  entity->InitializeState(false, false, false, key, false);
  VariantClear(&key);
  entity->SetFieldGroup(&group0_, 1, 0);
  entity->SetFieldGroup(&group1_, 1, 1);
  std::vector<CBstr> ids;
  // With id 3 and the list {1, 3, 5} the index is 1. It stays 0 for an empty list or an id that
  // isn't in it, and a repeated id gives its last place.
  LONG index = 0;
  for (const long item : list) {
    if (item == id) index = static_cast<LONG>(ids.size());
    ids.emplace_back(CBstr(static_cast<LONG>(item)));
  }
  entity->SetNeighborhood(&ids, index);
  return entity;
}

std::unique_ptr<CQvBaseField> EntityAtTheGateway::NewBug() {
  // A new entity starts with an empty variant as its key and gets no neighbourhood.
  auto entity = std::make_unique<CQvBaseField>(type_, *services_);
  VARIANT none;
  VariantInit(&none);
  entity->InitializeState(true, true, false, none, false);
  entity->SetFieldGroup(&group0_, 1, 0);
  entity->SetFieldGroup(&group1_, 1, 1);
  return entity;
}

std::vector<gateway::Call> EntityAtTheGateway::CallsOf(std::u16string_view function) {
  // Calls are copied in log order, so back() is the latest and the result outlives a cleared log.
  std::vector<gateway::Call> calls;
  for (const gateway::GatewayRequest& request : gateway_.Log().Requests()) {
    if (request.call && request.call->function == function) calls.push_back(*request.call);
  }
  return calls;
}

std::u16string EntityAtTheGateway::ItemOf(const std::u16string& record, std::u16string_view name) {
  CFrec reader{CBstr(record)};
  // A missing item reads as empty text, just like an empty one; Has tells the two apart.
  reader.ReadRecord();
  return reader.Get(name).Str();
}

bool EntityAtTheGateway::Has(const std::u16string& record, std::u16string_view name) {
  CFrec reader{CBstr(record)};
  reader.ReadRecord();
  return reader.Exists(name);
}

std::u16string EntityAtTheGateway::Read(CQvBaseField& entity, const CBstr& name) {
  CBstr text;
  const HRESULT hr = entity.GetFieldString(name, text);
  if (FAILED(hr)) {
    // A failure comes back as text such as "1420: Item does not exist.", so a failed comparison
    // shows the reason.
    return qv::text::Utf8ToUtf16(std::to_string(HRESULT_CODE(hr))) + u": " + TakeThreadErrorDescription();
  }
  return text.Str();
}

HRESULT EntityAtTheGateway::Put(CQvBaseField& entity, const CBstr& name, const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  const HRESULT hr = entity.put_Field(name, value, nullptr);
  VariantClear(&value);
  return hr;
}

void EntityAtTheGateway::PassTime(std::chrono::minutes time) {
  const std::chrono::minutes step(30);
  // 59 minutes become a step of 30 with a read, then the last 29 without one. Each read uses a new
  // entity, which has nothing loaded yet, and expects row 5 to be still "New".
  for (; time > step; time -= step) {
    clock_.Advance(step);
    auto other = Bug(5);
    EXPECT_EQ(Read(*other, u"BG_STATUS"), u"New");
  }
  clock_.Advance(time);
}

void EntityAtTheGateway::ChangeOnServer(long id, const std::u16string& column, const std::u16string& value) {
  // The stamp counter is shared by all rows: the first call writes "2" and the second "3", even
  // for another id.
  const std::u16string stamp = qv::text::Utf8ToUtf16(std::to_string(nextStamp_++));
  requests_->Update([&](gateway::ProjectStore& store) {
    store.Update(u"BUG", id, column, value);
    store.Update(u"BUG", id, u"BG_VTS", stamp);
  });
}

}  // namespace qv::testing
