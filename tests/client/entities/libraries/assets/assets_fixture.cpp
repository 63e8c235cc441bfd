/*
 * Builds a project with asset relations on top of the sample tests and gives test code the means
 * to look at what was asked of the gateway. Set-up adds the tables, rows and indicators to the
 * store, then lets the gateway serve them, then installs the asset services; tear-down removes the
 * services before the base fixture goes. Request inspection rests on a position in the gateway's
 * log: ForgetSent moves it to the end, and Sent and SentEntries read from there on. The remaining
 * helpers turn automation objects into typed factories and lists into ids.
 */
#include "tests/client/entities/libraries/assets/assets_fixture.h"

#include "client/entities/libraries/assets/asset_service.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::testing {

// Extends the base fixture's rows, so a fixture derived from this one can call it and append its
// own in turn. The column names have to match those of the store tables that SetUp adds.
std::vector<std::vector<CBstr>> AssetsAtTheGateway::FieldRows() const {
  std::vector<std::vector<CBstr>> rows = TestsAtTheGateway::FieldRows();
  const Properties system = {
      {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_IS_CANFILTER", u"Y"}};
  rows.push_back(Field(u"TS_HAS_DEPENDENCIES", u"TEST", system));
  for (const char16_t* column : {u"ASR_ID", u"ASR_OWNER_ID", u"ASR_OWNER_TYPE", u"ASR_RELATED_ID", u"ASR_RELATED_TYPE",
                                 u"ASR_CONDITION", u"ASR_IS_BROKEN", u"ASR_ORDER"}) {
    rows.push_back(Field(column, u"ASSET_RELATIONS", system));
  }
  for (const char16_t* column : {u"DAI_ID", u"DAI_RELATION_ID", u"DAI_NAME"}) {
    rows.push_back(Field(column, u"DELETED_ASSETS_INFO", system));
  }
  return rows;
}

// The order matters: tables come before the rows that go into them, and the log position is taken
// last, so a test does not see requests made during set-up.
void AssetsAtTheGateway::SetUp() {
  ASSERT_NO_FATAL_FAILURE(TestsAtTheGateway::SetUp());
  requests_->Update([](gateway::ProjectStore& store) {
    store.AddTable(gateway::AssetRelationSchema());
    store.AddTable({u"DELETED_ASSETS_INFO",
                    u"DAI_ID",
                    {{u"DAI_RELATION_ID", gateway::ColumnType::kNumber}, {u"DAI_NAME", gateway::ColumnType::kText}},
                    u"",
                    u""});
    // A relation is broken when a record of its related asset's deletion
    // names it.
    store.AddCrossRelation({u"ASSET_RELATIONS", u"ASSET_RELATION-DELETED_ASSETS_INFO", u"DELETED_ASSETS_INFO",
                            u"DAI_ID", u"DAI_RELATION_ID", u"DELETED_ASSETS_INFO"});
    // This is the mirror of the relation above, with the two columns swapped, so the tables can be
    // joined from either side.
    store.AddCrossRelation({u"DELETED_ASSETS_INFO", u"DELETED_ASSETS_INFO-ASSET_RELATION", u"DELETED_ASSETS_INFO",
                            u"DAI_RELATION_ID", u"DAI_ID", u"ASSET_RELATIONS"});
    // The indicators are plain values that adding a relation does not update, so they are set by
    // hand to agree with relations 1 to 3 below. A test that adds relations in a new direction has
    // to adjust them too.
    store.Update(u"TEST", 1, u"TS_HAS_DEPENDENCIES", u"1");
    store.Update(u"TEST", 2, u"TS_HAS_DEPENDENCIES", u"2");
    store.Update(u"TEST", 3, u"TS_HAS_DEPENDENCIES", u"1");
    // This record names relation 2, the one added below with its broken flag set to Y.
    store.Insert(u"DELETED_ASSETS_INFO", 1, {{u"DAI_RELATION_ID", u"2"}, {u"DAI_NAME", u"Old component"}});
  });
  AddRelation(1, 1, u"TEST", 7, u"RESOURCES");
  AddRelation(2, 1, u"TEST", 8, u"COMPONENT", u"Y");
  AddRelation(3, 3, u"TEST", 2, u"TEST");
  requests_->ServeSimpleKeyTables(gateway_, {{u"ASSET_RELATIONS", u"ASR_OWNER_ID", u"ASR_OWNER_TYPE"},
                                             {u"DELETED_ASSETS_INFO", u"", u""}});
  requests_->ServeAssets(gateway_);
  InstallAssetServices();
  ForgetSent();
}

// The services go first, while the connection and gateway of the base fixture still exist.
void AssetsAtTheGateway::TearDown() {
  RemoveAssetServices();
  TestsAtTheGateway::TearDown();
}

// Writes the relation row alone: neither the indicators of the two assets nor a deleted-asset
// record follow from it, even when broken is Y.
void AssetsAtTheGateway::AddRelation(long long id, long long owner, const char16_t* ownerType, long long related,
                                     const char16_t* relatedType, const char16_t* broken) {
  requests_->Update([&](gateway::ProjectStore& store) {
    store.Insert(u"ASSET_RELATIONS", id,
                 {{u"ASR_OWNER_ID", gateway::Decimal(owner)},
                  {u"ASR_OWNER_TYPE", ownerType},
                  {u"ASR_RELATED_ID", gateway::Decimal(related)},
                  {u"ASR_RELATED_TYPE", relatedType},
                  {u"ASR_CONDITION", u"NONE"},
                  {u"ASR_IS_BROKEN", broken}});
  });
}

// Walks the log from the remembered position and keeps the first text input of each matching call.
// With the position at 12 and 15 requests logged, it looks at requests 12, 13 and 14. Log entries
// that carry no call are passed over.
std::vector<std::u16string> AssetsAtTheGateway::Sent(std::u16string_view function) {
  std::vector<std::u16string> sent;
  const auto& requests = gateway_.Log().Requests();
  for (std::size_t i = seen_; i < requests.size(); ++i) {
    if (requests[i].call && requests[i].call->function == function) sent.push_back(requests[i].call->TextInput(0));
  }
  return sent;
}

// Parses each request text into name and value pairs in the order sent, so comparing the result
// also checks the order of the entries.
std::vector<Entries> AssetsAtTheGateway::SentEntries(std::u16string_view function) {
  std::vector<Entries> sent;
  for (const std::u16string& text : Sent(function)) {
    CFrec record{CBstr(text)};
    record.ReadRecord();
    Entries entries;
    for (int k = 0; k < record.GetCount(); ++k) {
      entries.emplace_back(record.GetNameAt(k).Str(), record.GetValueAt(k).Str());
    }
    sent.push_back(std::move(entries));
  }
  return sent;
}

CComPtr<IAssetRelationFactory> AssetsAtTheGateway::RelationsOf(ITest3* test) {
  CComPtr<ISupportAssetRelations> assets;
  if (!test || FAILED(test->QueryInterface(ISupportAssetRelations::kIid, reinterpret_cast<void**>(&assets)))) return {};
  CComPtr<IDispatch> made;
  // EXPECT is used because a fatal assertion cannot return from a function that has a result. On
  // failure the pointer stays empty and the caller gets an empty factory.
  EXPECT_EQ(assets->get_AssetRelationFactory(&made), S_OK);
  CComPtr<IAssetRelationFactory> factory;
  if (made) made->QueryInterface(IAssetRelationFactory::kIid, reinterpret_cast<void**>(&factory));
  return factory;
}

CComPtr<IAssetRelationFactory> AssetsAtTheGateway::ConnectionRelations() {
  CComPtr<IDispatch> made;
  EXPECT_EQ(connection_->get_AssetRelationFactory(&made), S_OK);
  CComPtr<IAssetRelationFactory> factory;
  if (made) made->QueryInterface(IAssetRelationFactory::kIid, reinterpret_cast<void**>(&factory));
  return factory;
}

// List positions start at 1. An item without the IBaseField face is left out and an id that is not
// a VT_I4 becomes -1, so a wrong item shows up in a comparison. A null list gives the same empty
// result as an empty one, so check the call that made the list first.
std::vector<LONG> ItemIds(IList* list) {
  std::vector<LONG> ids;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return ids;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    CComPtr<IBaseField> field;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
    }
    VARIANT id;
    VariantInit(&id);
    if (field && SUCCEEDED(field->get_ID(&id))) ids.push_back(id.vt == VT_I4 ? id.lVal : -1);
    VariantClear(&id);
    VariantClear(&item);
  }
  return ids;
}

}  // namespace qv::testing
