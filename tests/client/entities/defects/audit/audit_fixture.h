#pragma once
// Defects of a project opened through the real transport at the loopback
// gateway (bugs_fixture.h), with the audit trail declared: every post of a
// change writes its action and changed fields, which the history and the
// audit factories read back. The records service and the factory base's
// history answerer are installed as the module installs them.
#include <string>
#include <vector>

#include "client/entities/defects/attachments/records_service.h"
#include "client/entities/defects/audit/audit_factories.h"
#include "client/entities/defects/audit/audit_record_data.h"
#include "client/entities/defects/audit/history_subsystems.h"
#include "client/idl/audit.h"
#include "tests/client/entities/defects/bugs/bugs_fixture.h"

namespace qv::testing {

class AuditAtTheGateway : public BugsAtTheGateway {
 public:
  using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BugsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::AuditLogSchema());
      store.AddTable(gateway::AuditPropertiesSchema());
    });
    requests_->ServeAudit(gateway_);
    InstallAttachments();
    audit::RegisterAuditFactories();
    previousSubsystems_ = EntitySubsystems();
    audit::InstallHistorySubsystems();
    customization_->userGroups[u"alice"] = {kAlicesGroup};
  }
  void TearDown() override {
    InstallEntitySubsystems(previousSubsystems_);
    audit::UnregisterAuditFactories();
    UninstallAttachments();
    BugsAtTheGateway::TearDown();
  }

  static constexpr LONG kAlicesGroup = 3;

  // Changes the defect's status and posts it, as a client does.
  void ChangeStatus(IBug2* bug, const char16_t* status) {
    VARIANT value = Text(status);
    const HRESULT put = Put(bug, u"BG_STATUS", value);
    VariantClear(&value);
    ASSERT_EQ(put, S_OK);
    ASSERT_EQ(bug->Post(), S_OK);
  }
  CComPtr<IHistory2> HistoryOf(IBaseFieldEx* entity) {
    CComPtr<IDispatch> history;
    EXPECT_EQ(entity->get_History(&history), S_OK);
    return As<IHistory2>(history.get());
  }
  // The decimal text of a number, as requests carry it.
  static std::u16string DecimalText(long long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
  }
  // The request records of a function so far, each as its entries.
  std::vector<Entries> Requests(std::u16string_view function) {
    std::vector<Entries> all;
    for (const std::u16string& text : Sent(function)) {
      CFrec record{CBstr(text)};
      record.ReadRecord();
      Entries entries;
      for (int i = 0; i < record.GetCount(); ++i) {
        entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
      }
      all.push_back(std::move(entries));
    }
    return all;
  }
  static CComPtr<IDispatch> ItemAt(IList* list, LONG index) {
    VARIANT item;
    VariantInit(&item);
    CComPtr<IDispatch> object;
    if (list && SUCCEEDED(list->get_Item(index, &item)) && item.vt == VT_DISPATCH) object = item.pdispVal;
    VariantClear(&item);
    return object;
  }
  // The text a getter hands out through its BSTR slot; empty on failure.
  template <class Call>
  static std::u16string ReadText(Call call) {
    BSTR text = nullptr;
    const HRESULT hr = call(&text);
    std::u16string out = SUCCEEDED(hr) && text ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    return out;
  }
  static std::u16string TextOf(const VARIANT& value) {
    return value.vt == VT_BSTR && value.bstrVal ? std::u16string(value.bstrVal) : std::u16string();
  }

  std::shared_ptr<IEntitySubsystems> previousSubsystems_;
};

}  // namespace qv::testing
