#pragma once
// A project opened through the real transport at the loopback gateway,
// whose project store holds a few defects; entities of its BUG table read
// and lock themselves through the project's data cache and the server
// link, as their factory's services let them.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/core/connection/connection.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/framework/entity_server/entity_fetch_lock.h"
#include "client/framework/entity_server/project_entity_server.h"
#include "tests/client/framework/entity_object/fake_entity_services.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/sample_project/sample_project.h"
#include "tests/client/support/transport_gateway.h"

namespace qv::testing {

// The field metadata and events of the fake; fetch and locks for real.
class ServerBackedServices : public FakeEntityServices {
 public:
  explicit ServerBackedServices(CEntityFetchAndLock& real) : real_(real) {}
  HRESULT LoadFieldGroup(CQvBaseField& entity, int group) override { return real_.LoadFieldGroup(entity, group); }
  HRESULT LockEntity(CQvBaseField& entity) override { return real_.LockEntity(entity); }
  HRESULT UnlockEntity(CQvBaseField& entity) override { return real_.UnlockEntity(entity); }
  HRESULT BuildEntityLockRequest(CQvBaseField& entity, CBstr& request) override {
    return real_.BuildLockRequest(entity, request);
  }
  HRESULT ApplyEntityLockAnswer(CQvBaseField& entity, const CBstr& answer, bool& changed) override {
    return real_.ApplyLockAnswer(entity, answer, changed);
  }
  HRESULT NotifyEntity(CQvBaseField& entity, LONG code, const CBstr& parameter, CBstr& answer) override {
    VARIANT_BOOL autoUnlock = VARIANT_TRUE;
    entity.get_AutoUnlock(&autoUnlock);
    return real_.Notify(entity, code, parameter, answer, autoUnlock == VARIANT_TRUE,
                        [&](const CBstr& field, const CBstr& loaded, const CBstr& current) {
                          return CheckCanModifyField(nullptr, entity.TableName(), field, loaded, current, false);
                        });
  }

 private:
  CEntityFetchAndLock& real_;
};

class EntityAtTheGateway : public TransportGateway {
 protected:
  // Lock time-out the server gives, in hours.
  explicit EntityAtTheGateway(long lockTimeOutHours = 1);
  void SetUp() override;
  void TearDown() override;

  // An entity of the BUG table on the server, in a list of the ids (its
  // page of them is its neighbourhood); none: a lone entity.
  std::unique_ptr<CQvBaseField> Bug(long id, const std::vector<long>& list = {});
  // The same, given a key text (an item of a version or a baseline) that
  // names the id.
  std::unique_ptr<CQvBaseField> Bug(const std::u16string& keyText, long id, const std::vector<long>& list = {});
  std::unique_ptr<CQvBaseField> NewBug();
  // Requests of one server function so far.
  std::vector<gateway::Call> CallsOf(std::u16string_view function);
  std::size_t Count(std::u16string_view function) { return CallsOf(function).size(); }
  static std::u16string ItemOf(const std::u16string& record, std::u16string_view name);
  static bool Has(const std::u16string& record, std::u16string_view name);
  // The text of a field; the failure's code and description otherwise.
  static std::u16string Read(CQvBaseField& entity, const CBstr& name);
  static HRESULT Put(CQvBaseField& entity, const CBstr& name, const CBstr& text);
  // Moves the clock on; the session is kept busy meanwhile (a session
  // idle for an hour ends).
  void PassTime(std::chrono::minutes time);
  // The row's column set on the server, its version stamp moved on.
  void ChangeOnServer(long id, const std::u16string& column, const std::u16string& value);

  EntityTypeInfo type_;
  std::vector<CBstr> group0_{u"BG_STATUS", u"BG_SUMMARY", u"BG_VTS"};
  std::vector<CBstr> group1_{u"BG_USER_01"};
  gateway::ProjectStore store_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::SampleProject> project_;
  std::unique_ptr<gateway::EntityRequests> requests_;
  CComPtr<IQvConnection13> connection_;
  std::unique_ptr<CProjectEntityServer> server_;
  std::unique_ptr<CEntityFetchAndLock> fetchAndLock_;
  std::unique_ptr<ServerBackedServices> services_;

 private:
  const long lockTimeOut_;
  long nextStamp_ = 2;
};

}  // namespace qv::testing
