/*
 * Seeds a gateway with a few alerts, rules and mail conditions, connects a real client to it, and
 * reads back the requests the client sent. SetUp puts the service maker and object creators in
 * place first, Open then logs in, and TearDown closes the client before the servers it talks to.
 * Sent and ForgetSent share one position in the gateway's request log, which is how a test
 * separates its own calls from earlier traffic.
 */
#include "tests/client/entities/defects/alerts/alerts_fixture.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/module/module_settings.h"
#include "client/core/project/project_services.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_server.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/permissions/install_sections.h"
#include "client/entities/defects/alerts/alert_manager.h"
#include "client/entities/defects/mail_conditions/mail_conditions.h"
#include "client/entities/defects/rules/rule_manager.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/sample_project_login.h"

namespace qv::testing {
namespace {

// The project's customization loaded from the sample server in the
// foreground, and the real alert manager.
class AlertsMaker final : public FakeServiceMaker {
 public:
  HRESULT CreateCustomization(const CRemApiLinkXPtr& link, std::shared_ptr<ICustomizationService>& made) override {
    customization::CustomizationSetup setup;
    setup.backgroundLoad = false;
    auto core = std::make_shared<customization::CCustomization>(customization::MakeLinkServer(link), setup);
    std::shared_ptr<customization::CCustomizationService> service;
    // The result is handed over even when Create fails, so a caller has to go by the HRESULT and
    // not by the pointer.
    const HRESULT hr = customization::CCustomizationService::Create(core, link, service);
    made = service;
    return hr;
  }
  HRESULT CreateAlertManager(const CRemApiLinkXPtr& link, std::shared_ptr<IAlertManagerService>& made) override {
    return alerts::CAlertManagerService::Create(link, made);
  }
};

}  // namespace

// Leaves the connection closed. A test calls Open afterwards, which lets it choose the account's
// group mask first.
void AlertsAtTheGateway::SetUp() {
  ASSERT_NO_FATAL_FAILURE(LoadTransport());
  customization::InstallPermissionSections();
  maker_ = std::make_shared<AlertsMaker>();
  InstallProjectServiceMaker(maker_);
  rules::InstallRuleManager();
  mail::InstallMailConditions();
  project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                      std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
  // Rules are changed by administrators only; alerts are deleted by
  // anyone.
  gateway::PermissionSections sections;
  sections.tables = {
      {{u"TB_TABLE_NAME", u"RULES"}, {u"TB_USER_LABEL", u"Rules"}, {u"TB_GRANT_MODIFY", u"8"}},
      {{u"TB_TABLE_NAME", u"ALERT"}, {u"TB_USER_LABEL", u"Alerts"}, {u"TB_GRANT_DELETE", u"9"}},
  };
  gateway::ServePermissionSections(project_->Customization(), sections);
  alerts_ = std::make_unique<gateway::AlertServer>(gateway_, u"alice");
  // The second value is the type (0 traceability, 1 follow-up, 2 common) and the third the status,
  // 1 being read. By date alice's defect 5 lists 3 then 1, and all her entities together list 6,
  // 4, 3, 1.
  alerts_->AddAlerts({
      {1, 0, 0, u"Requirement 7 changed", u"2026-12-10 08:00:00", u"BUG", 5, u"alice"},
      {2, 1, 0, u"Check the fix", u"2026-12-20 10:00:00", u"BUG", 5, u"alice"},
      {3, 0, 1, u"Test 3 changed", u"2026-12-11 09:00:00", u"BUG", 5, u"alice"},
      {4, 2, 0, u"{\r\nSUBJECT:Review,\r\nDESCRIPTION:\"Look again\"\r\n}\r\n", u"2026-12-12 10:00:00", u"REQ", 7,
       u"alice"},
      {5, 0, 0, u"Requirement 8 changed", u"2026-12-12 11:00:00", u"BUG", 5, u"bob"},
      {6, 0, 0, u"Model 9 changed", u"2026-12-13 12:00:00", u"BPM_MODELS", 3, u"alice"},
  });
  alerts_->AddRules({{3, u"Requirement changed", u"alice", true, true},
                     {1, u"Test changed", u"bob", false, false},
                     {2, u"Defect changed", u"alice", true, false}});
  alerts_->AddMailConditions({{u"alice", u"[Filter]{BG_STATUS:Open}"}, {u"@QA", u"[Filter]{BG_SEVERITY:High}"}});
  // The mail conditions' lock is the row 0 of MAILCOND.
  locks_.AddTable({u"MAILCOND", u"MC_ID", {{u"MC_USER", gateway::ColumnType::kText}}, u"", u""});
  locks_.Insert(u"MAILCOND", 0, {{u"MC_USER", u""}});
  requests_ = std::make_unique<gateway::EntityRequests>(gateway_, locks_, std::vector<gateway::FetchFunction>{},
                                                        gateway::RowLock{u"alice", u"alice-pc"});
}

void AlertsAtTheGateway::Open(std::u16string_view mask) {
  project_->SetAccountGroupMask(std::u16string(mask));
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
  // Logging in sends requests of its own. Skipping them here means the first Sent of a test shows
  // its own calls alone.
  ForgetSent();
}

// Needs a successful Open before it: the pointer is null until the login fills it in.
const CRemApiLinkXPtr& AlertsAtTheGateway::Link() const { return connectionObject_->Link(); }

void AlertsAtTheGateway::TearDown() {
  // The connection is still empty when SetUp failed or Open never ran. Otherwise it is closed
  // while the gateway is still running.
  if (connection_) {
    connection_->DisconnectProject();
    connection_->ReleaseConnection();
    connection_.Release();
  }
  requests_.reset();
  gateway_.Stop();
  alerts_.reset();
  project_.reset();
  // These registrations do not belong to the fixture object and would outlive it. An empty creator
  // or a null maker replaces each, so the next test does not inherit them.
  RegisterConnectionObjectCreator(u"CQvRuleManager", {});
  RegisterConnectionObjectCreator(u"CQvMailConditions", {});
  InstallProjectServiceMaker(nullptr);
  // Comes last because COM pointers have to be released before COM is shut down; connection_ was
  // emptied above and not left to the destructor.
  CoUninitialize();
}

// Reads from seen_ to the end of the log without moving seen_, so a second call returns the same
// requests plus newer ones until ForgetSent is called.
std::vector<Entries> AlertsAtTheGateway::Sent(std::u16string_view function) {
  std::vector<Entries> sent;
  const auto requests = gateway_.Log().Requests();
  for (std::size_t i = seen_; i < requests.size(); ++i) {
    const gateway::GatewayRequest& request = requests[i];
    if (!request.call || request.call->function != function) continue;
    Entries entries;
    // A call without inputs, or whose first input does not read as a record, still adds an empty
    // element, so the size of the result is the number of calls.
    if (!request.call->inputs.empty()) {
      CFrec record{CBstr(request.call->TextInput(0))};
      if (record.ReadRecord() == 1) {
        for (int n = 0; n < record.GetCount(); ++n) entries.emplace_back(record.GetNameAt(n).Str(), record.GetValueAt(n).Str());
        // The outer loop has already added NEW_VALUES as one raw text. Tests copy that text into
        // their expected entries and check the prefixed ones for content.
        if (record.Exists(u"NEW_VALUES")) {
          CFrec nested;
          record.GetRecord(u"NEW_VALUES", nested);
          if (nested.ReadRecord() == 1) {
            for (int n = 0; n < nested.GetCount(); ++n)
              entries.emplace_back(u"NEW_VALUES." + nested.GetNameAt(n).Str(), nested.GetValueAt(n).Str());
          }
        }
      }
    }
    sent.push_back(std::move(entries));
  }
  return sent;
}

void AlertsAtTheGateway::ForgetSent() { seen_ = gateway_.Log().Requests().size(); }

std::vector<long> AlertIds(IList* list) {
  std::vector<long> ids;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return ids;
  // The list counts from 1. Items that are not alerts are skipped, so the result can be shorter
  // than the count.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal) {
      CComPtr<IAlert> alert;
      if (SUCCEEDED(item.pdispVal->QueryInterface(IID_IAlert, reinterpret_cast<void**>(&alert)))) {
        LONG id = 0;
        alert->get_ID(&id);
        ids.push_back(id);
      }
    }
    // Drops the reference the item holds; without it each alert listed would leak.
    VariantClear(&item);
  }
  return ids;
}

}  // namespace qv::testing
