/*
 * Prepares the loopback gateway for the override tests: a type table, field descriptions and
 * stored tables that agree with each other. One constant list of tables feeds the field rows, the
 * project store's columns and the set of tables served to simple-key requests. SetUp starts the
 * base fixture first, since the gateway and request store it fills must exist, and TearDown puts
 * the earlier type table back. The remaining helpers create factories under an owner and turn sent
 * requests and stored rows into values a test can compare.
 */
#include "tests/client/framework/factory_overrides/overrides_fixture.h"

#include "client/core/records/frec.h"
#include "client/framework/field_object/qv_field.h"
#include "tests/client/support/type_records.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::testing {
namespace {

using gateway::ColumnType;

// Static, so the address given to SetObjectTypeTable stays valid across tests. ANALYSIS_SEGMENTS
// is deliberately absent from these records: a test relies on it as the unregistered type. RESULTS
// alone is built with the extra arguments, and it is the dependent type whose owner's grant the
// tests expect to be asked.
FixedTypeTable& Types() {
  static FixedTypeTable types({TypeRecord(37, u"RELEASES", u"REL_ID"), TypeRecord(77, u"KDW_MILESTONES", u"MS_ID"),
                               TypeRecord(76, u"RESULTS", u"RES_ID", kGenericFactoryKind, true),
                               TypeRecord(93, u"BPM_LINKS", u"BPML_ID"), TypeRecord(59, u"DASHBOARD_FOLDERS", u"DF_ID"),
                               TypeRecord(51, u"BASELINES", u"BL_ID"), TypeRecord(53, u"RESOURCES", u"RSC_ID"),
                               TypeRecord(63, u"COMPARISON_NODES", u"CNO_ID")});
  return types;
}

struct TableRows {
  const char16_t* table;
  const char16_t* key;
  const char16_t* owner;  // the owner-id column
  const char16_t* name;   // a text column
  // Dependent tables: the column naming the owner's table; else empty.
  const char16_t* ownerType = u"";
};
// A row added here reaches the fields, the store and the served tables together. A dependent table
// must also fill the last member, or its rows are not told apart by the owner's type.
constexpr TableRows kTables[] = {
    {u"KDW_MILESTONES", u"MS_ID", u"MS_OWNER_ID", u"MS_NAME", u"MS_OWNER_TYPE"},
    {u"RESULTS", u"RES_ID", u"RES_OWNER_ID", u"RES_NAME", u"RES_OWNER_TYPE"},
    {u"BPM_LINKS", u"BPML_ID", u"BPML_OWNER_ID", u"BPML_NAME"},
    {u"DASHBOARD_FOLDERS", u"DF_ID", u"DF_PARENT_ID", u"DF_NAME"},
    {u"BASELINES", u"BL_ID", u"BL_LIBRARY_ID", u"BL_NAME"},
    {u"RESOURCES", u"RSC_ID", u"RSC_PARENT_ID", u"RSC_NAME"},
    {u"ANALYSIS_SEGMENTS", u"AS_ID", u"AS_OWNER_ID", u"AS_NAME"},
    {u"COMPARISON_NODES", u"CNO_ID", u"CNO_PARENT_ID", u"CNO_ENTITY_NAME"},
    // Classes of other templates that remove their rows the same way.
    {u"LIBRARIES", u"LIB_ID", u"LIB_PARENT_ID", u"LIB_NAME"},
    {u"LIBRARY_FOLDERS", u"LIBFOL_ID", u"LIBFOL_PARENT_ID", u"LIBFOL_NAME"},
    {u"BASELINE_ROOTS", u"BLR_ID", u"BLR_PARENT_ID", u"BLR_NAME"},
    {u"RELEASES", u"REL_ID", u"REL_PARENT_ID", u"REL_NAME"},
    {u"RELEASE_FOLDERS", u"RF_ID", u"RF_PARENT_ID", u"RF_NAME"},
    {u"RELEASE_CYCLES", u"RCYC_ID", u"RCYC_PARENT_ID", u"RCYC_NAME"},
    {u"ASSET_RELATIONS", u"ASR_ID", u"ASR_OWNER_ID", u"ASR_NAME"},
    {u"USER_ASSETS", u"UAS_ID", u"UAS_OWNER_ID", u"UAS_NAME"},
    {u"ASSET_REPOSITORY_ITEMS", u"ARI_ID", u"ARI_OWNER_ID", u"ARI_NAME"},
};

}  // namespace

// Adds three field rows per table to those of the bug fields, and a fourth for a dependent table.
std::vector<std::vector<CBstr>> OverridesAtTheGateway::FieldRows() const {
  std::vector<std::vector<CBstr>> rows = BugFieldRows();
  const Properties column{
      {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_IS_CANFILTER", u"Y"}};
  for (const TableRows& table : kTables) {
    for (const char16_t* name : {table.key, table.owner, table.name}) rows.push_back(Field(name, table.table, column));
    // Tests the first character, so the member has to point to a string, an empty one for tables
    // that are not dependent, and never be null.
    if (*table.ownerType) rows.push_back(Field(table.ownerType, table.table, column));
  }
  return rows;
}

void OverridesAtTheGateway::SetUp() {
  // A fatal failure in the base ends SetUp here, before anything is built on a gateway that did
  // not start.
  ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
  previousTypes_ = SetObjectTypeTable(&Types());
  // The filters' field lists, which the name order looks its column up in.
  InstallFieldObjectCreator();
  std::vector<gateway::SimpleKeyTable> served;
  requests_->Update([&](gateway::ProjectStore& store) {
    for (const TableRows& table : kTables) {
      // The key column is passed to AddTable separately, so this list holds only the owner id, the
      // name and, for dependent tables, the owner's type.
      std::vector<std::pair<std::u16string, ColumnType>> columns{{table.owner, ColumnType::kNumber},
                                                                 {table.name, ColumnType::kText}};
      if (*table.ownerType) columns.emplace_back(table.ownerType, ColumnType::kText);
      store.AddTable({table.table, table.key, std::move(columns), table.owner, u""});
    }
  });
  for (const TableRows& table : kTables) served.push_back({table.table, table.owner, table.ownerType});
  // Comes after the tables are added, so that each table announced to the gateway already exists
  // in the store.
  requests_->ServeSimpleKeyTables(gateway_, std::move(served));
}

void OverridesAtTheGateway::TearDown() {
  // The base is taken down while this fixture's types are still installed; the previous table
  // returns last.
  FactoryClassAtTheGateway::TearDown();
  SetObjectTypeTable(previousTypes_);
}

// The name is dereferenced as found, so it must be a known factory class. Failures are recorded
// with EXPECT and the function carries on, returning an empty pointer if nothing was created;
// callers therefore assert on the result.
CComPtr<IBaseFactory3> OverridesAtTheGateway::Owned(const char16_t* name, LONG ownerType, const VARIANT& ownerKey) {
  CComPtr<IUnknown> made;
  EXPECT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(name), &made), S_OK);
  if (!made) return {};
  EXPECT_EQ(CoreOf(made.get()).InitializeFactory(ownerType, ownerKey, false, connectionObject_->Link()), S_OK);
  CComPtr<IBaseFactory3> factory;
  made->QueryInterface(IBaseFactory3::kIid, reinterpret_cast<void**>(&factory));
  return factory;
}

// The local interface pointer is released on return, so the reference is good only while the
// caller keeps the factory alive.
CFactoryTemplateCore& OverridesAtTheGateway::CoreOf(IUnknown* factory) {
  CComPtr<IFactoryTemplate> self;
  EXPECT_EQ(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
  return self->Core();
}

// Reads the first record of the text only, with its entries in the order they were sent.
// ReadRecord has to run before the entries can be counted.
std::vector<std::pair<std::u16string, std::u16string>> OverridesAtTheGateway::Entries(const std::u16string& text) {
  CFrec record{CBstr(text)};
  record.ReadRecord();
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  return entries;
}

std::u16string OverridesAtTheGateway::Stored(const char16_t* table, long long id, const char16_t* column) {
  return requests_->Stored(table, id, column);
}

}  // namespace qv::testing
