// The audit record and property factories of a defect and of the
// connection, the records they list, and custom audit events.
#include <gtest/gtest.h>

#include "tests/client/entities/defects/audit/audit_fixture.h"

namespace qv::testing {
namespace {

class AuditFactoriesAtTheGateway : public AuditAtTheGateway {
 protected:
  CComPtr<IBaseFactory> AuditFactoryOf(IUnknown* entity, bool property) {
    CComPtr<IAuditable> auditable = As<IAuditable>(entity);
    CComPtr<IDispatch> factory;
    if (auditable) {
      EXPECT_EQ(property ? auditable->get_AuditPropertyFactory(&factory) : auditable->get_AuditRecordFactory(&factory),
                S_OK);
    }
    return As<IBaseFactory>(factory.get());
  }
  // A new data object the fixture keeps for the test's length.
  IDispatch* DataOf(const char16_t* action, const char16_t* id, const char16_t* type, const char16_t* description) {
    CComObject<CAuditRecordData>* made = nullptr;
    EXPECT_EQ(CComObject<CAuditRecordData>::CreateInstance(&made), S_OK);
    CComPtr<IAuditRecordData> data(made);
    data->put_Action(CBstr(action));
    data->put_EntityID(CBstr(id));
    data->put_EntityType(CBstr(type));
    data->put_Description(CBstr(description));
    kept_.push_back(As<IDispatch>(data.get()));
    return kept_.back().get();
  }
  void AddAction(long long id, const char16_t* action) {
    requests_->Update([&](gateway::ProjectStore& store) {
      store.Insert(u"AUDIT_LOG", id,
                   {{u"AU_ACTION", action},
                    {u"AU_ENTITY_TYPE", u"BUG"},
                    {u"AU_ENTITY_ID", u"12"},
                    {u"AU_DESCRIPTION", u"before"},
                    {u"AU_FATHER_ID", u"-1"},
                    {u"AU_TIME", u"2026-01-05 10:00:00"}});
    });
  }
  // The record of an id, kept for the test's length.
  IDispatch* RecordOf(IBaseFactory* factory, LONG id) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(Number(id), &item), S_OK);
    kept_.push_back(item);
    return kept_.back().get();
  }
  std::vector<CComPtr<IDispatch>> kept_;
  void TearDown() override {
    kept_.clear();
    AuditAtTheGateway::TearDown();
  }
};

TEST_F(AuditFactoriesAtTheGateway, AnEntitysAuditListIsNarrowedToItAndTheGlobalOneIsNot) {
  CComPtr<IBug2> bug = Bug(12);
  ASSERT_TRUE(bug);
  ASSERT_NO_FATAL_FAILURE(ChangeStatus(bug.get(), u"Fixed"));
  CComPtr<IBaseFactory> records = AuditFactoryOf(bug.get(), false);
  ASSERT_TRUE(records);
  // Every call answers the one factory the entity keeps.
  EXPECT_EQ(AuditFactoryOf(bug.get(), false).get(), records.get());
  CComPtr<IList> list;
  ASSERT_EQ(records->NewList(CBstr(u""), &list), S_OK);
  std::vector<Entries> sent = Requests(u"GetAuditInfo");
  ASSERT_EQ(sent.size(), 1u);
  const auto has = [](const Entries& entries, const char16_t* name) {
    for (const auto& [key, value] : entries) {
      if (key == name) return value;
    }
    return std::u16string(u"<none>");
  };
  EXPECT_EQ(has(sent[0], u"ENTITY_TYPE"), u"BUG");
  EXPECT_EQ(has(sent[0], u"ENTITY_IDS"), u"12");
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  CComPtr<IAuditRecord> record = As<IAuditRecord>(ItemAt(list.get(), 1).get());
  ASSERT_TRUE(record);
  EXPECT_EQ(ReadText([&](BSTR* text) { return record->get_Action(text); }), u"UPDATE");

  // The action's fields: AP_ACTION_ID is the record's id.
  CComPtr<IDispatch> madeProperties;
  ASSERT_EQ(record->get_AuditPropertyFactory(&madeProperties), S_OK);
  CComPtr<IDispatch> again;
  ASSERT_EQ(record->get_AuditPropertyFactory(&again), S_OK);
  EXPECT_EQ(again.get(), madeProperties.get());
  LONG actionId = 0;
  ASSERT_EQ(record->get_ActionID(&actionId), S_OK);
  CComPtr<IList> fields;
  ASSERT_EQ(As<IBaseFactory>(madeProperties.get())->NewList(CBstr(u""), &fields), S_OK);
  sent = Requests(u"GetAuditPropertyInfo");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(has(sent[0], u"AP_ACTION_ID"), DecimalText(actionId));
  ASSERT_EQ(fields->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  CComPtr<IAuditProperty> property = As<IAuditProperty>(ItemAt(fields.get(), 1).get());
  ASSERT_TRUE(property);
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(property->get_NewValue(&value), S_OK);
  EXPECT_EQ(TextOf(value), u"Fixed");
  VariantClear(&value);

  // The connection's global factory names no entity.
  CComPtr<IDispatch> global;
  ASSERT_EQ(connection_->get_AuditRecordFactory(&global), S_OK);
  CComPtr<IList> all;
  ASSERT_EQ(As<IBaseFactory>(global.get())->NewList(CBstr(u""), &all), S_OK);
  sent = Requests(u"GetAuditInfo");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(has(sent[1], u"ENTITY_TYPE"), u"<none>");
  EXPECT_EQ(has(sent[1], u"ENTITY_IDS"), u"<none>");
}

TEST_F(AuditFactoriesAtTheGateway, AValueFallsBackToTheLongAndThenTheDateColumn) {
  AddAction(501, u"UPDATE");
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"AUDIT_PROPERTIES", 601,
                 {{u"AP_ACTION_ID", u"501"},
                  {u"AP_FIELD_NAME", u"BG_CLOSING_DATE"},
                  {u"AP_OLD_DATE_VALUE", u"2026-01-02 00:00:00"},
                  {u"AP_NEW_LONG_VALUE", u"17"}});
  });
  CComPtr<IBaseFactory> properties = AuditFactoryOf(Bug(12).get(), true);
  ASSERT_TRUE(properties);
  CComPtr<IList> list;
  ASSERT_EQ(properties->NewList(CBstr(u""), &list), S_OK);
  CComPtr<IAuditProperty> property = As<IAuditProperty>(ItemAt(list.get(), 1).get());
  ASSERT_TRUE(property);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(property->get_OldValue(&value), S_OK);
  EXPECT_EQ(TextOf(value), u"2026-01-02 00:00:00");
  VariantClear(&value);
  ASSERT_EQ(property->get_NewValue(&value), S_OK);
  EXPECT_EQ(TextOf(value), u"17");
  VariantClear(&value);
}

TEST_F(AuditFactoriesAtTheGateway, OnlyCustomActionsAreAdded) {
  CComPtr<IAuditRecordAdder> adder = As<IAuditRecordAdder>(AuditFactoryOf(Bug(12).get(), false).get());
  ASSERT_TRUE(adder);
  EXPECT_EQ(adder->AddAuditRecord(DataOf(u"X", u"12", u"BUG", u"no")), E_FAIL);
  EXPECT_TRUE(Requests(u"AddAuditEvent").empty());
  ASSERT_EQ(adder->AddAuditRecord(DataOf(u"ca_x", u"12", u"BUG", u"reviewed")), S_OK);
  const std::vector<Entries> sent = Requests(u"AddAuditEvent");
  ASSERT_EQ(sent.size(), 1u);
  CFrec values{CBstr(sent[0][0].second)};
  ASSERT_EQ(values.ReadRecord(), 1);
  const Entries expected{{u"AU_ENTITY_ID", u"12"},
                         {u"AU_ENTITY_TYPE", u"BUG"},
                         {u"AU_ACTION", u"ca_x"},
                         {u"AU_DESCRIPTION", u"reviewed"},
                         {u"AU_FATHER_ID", u"-1"}};
  Entries got;
  for (int i = 0; i < values.GetCount(); ++i) got.emplace_back(values.GetNameAt(i).Str(), values.GetValueAt(i).Str());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(adder->AddAuditRecord(nullptr), E_INVALIDARG);
}

TEST_F(AuditFactoriesAtTheGateway, OnlyTheFirstGroupUpdatesRecords) {
  AddAction(501, u"CA_REVIEW");
  CComPtr<IBaseFactory> records = AuditFactoryOf(Bug(12).get(), false);
  ASSERT_TRUE(records);
  CComPtr<IAuditRecordUpdater> updater = As<IAuditRecordUpdater>(records.get());
  ASSERT_TRUE(updater);
  EXPECT_EQ(updater->UpdateAuditRecord(DataOf(u"", u"", u"", u"after"), RecordOf(records.get(), 501)),
            static_cast<HRESULT>(0x80040000 + 1300));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_TRUE(Requests(u"UpdateAuditEvent").empty());
}

class AdministratorsAuditAtTheGateway : public AuditFactoriesAtTheGateway {
 protected:
  void BeforeProjectOpens() override { project_->SetAccountGroupMask(u"8"); }
};

TEST_F(AdministratorsAuditAtTheGateway, UpdatesChangeOnlyCustomRecordsAndOnlyGivenColumns) {
  AddAction(501, u"CA_REVIEW");
  AddAction(502, u"UPDATE");
  CComPtr<IBaseFactory> records = AuditFactoryOf(Bug(12).get(), false);
  ASSERT_TRUE(records);
  CComPtr<IAuditRecordUpdater> updater = As<IAuditRecordUpdater>(records.get());
  ASSERT_TRUE(updater);
  EXPECT_EQ(updater->UpdateAuditRecord(DataOf(u"", u"", u"", u"after"), RecordOf(records.get(), 502)),
            static_cast<HRESULT>(0x80044005));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Update of not custom audit records is not allowed");
  EXPECT_EQ(updater->UpdateAuditRecord(DataOf(u"X_NEW", u"", u"", u""), RecordOf(records.get(), 501)),
            static_cast<HRESULT>(0x80044005));
  EXPECT_TRUE(Requests(u"UpdateAuditEvent").empty());
  ASSERT_EQ(updater->UpdateAuditRecord(DataOf(u"", u"", u"", u"after"), RecordOf(records.get(), 501)), S_OK);
  const std::vector<Entries> sent = Requests(u"UpdateAuditEvent");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 3u);
  EXPECT_EQ(sent[0][0], (std::pair<std::u16string, std::u16string>{u"ID", u"501"}));
  EXPECT_NE(sent[0][1].second.find(u"AU_DESCRIPTION:after"), std::u16string::npos);
  EXPECT_NE(sent[0][2].second.find(u"AU_DESCRIPTION:before"), std::u16string::npos);
  EXPECT_EQ(sent[0][1].second.find(u"AU_ACTION"), std::u16string::npos);
  // With all four empty, both records are empty.
  ASSERT_EQ(updater->UpdateAuditRecord(DataOf(u"", u"", u"", u""), RecordOf(records.get(), 501)), S_OK);
  ASSERT_EQ(Requests(u"UpdateAuditEvent").size(), 2u);
  EXPECT_EQ(Requests(u"UpdateAuditEvent")[1][1].second, u"{\r\n}\r\n");
}

TEST_F(AuditFactoriesAtTheGateway, AddItemMakesANewUnpostedRecordOfNullOnly) {
  CComPtr<IBaseFactory> records = AuditFactoryOf(Bug(12).get(), false);
  ASSERT_TRUE(records);
  CComPtr<IDispatch> item;
  ASSERT_EQ(records->AddItem(Null(), &item), S_OK);
  ASSERT_TRUE(As<IAuditRecord>(item.get()));
  CComPtr<IDispatch> none;
  EXPECT_EQ(records->AddItem(Number(3), &none), E_INVALIDARG);
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace qv::testing
