/*
 * Prepares a small requirement tree with trace links and extra typed fields for search tests, and
 * turns requests and returned lists into plain values they can compare. SetUp lists the extra
 * columns, runs the base set-up, fills the store and then installs the shared type table, field
 * creator and traceability part. TearDown takes these down again before the base does its own.
 * FieldRows describes the same extra columns as fields and makes the requirements' fields
 * filterable. The static helpers keep no state.
 */
#include "tests/client/entities/requirements/req_entity/req_search_fixture.h"

#include "client/core/records/frec.h"
#include "client/entities/requirements/req_entity/req_parts.h"
#include "client/entities/requirements/req_entity/req_traceability_part.h"
#include "client/framework/field_object/qv_field.h"
#include "client/framework/fields/field_object_creator.h"
#include "client/framework/types/object_type_manager.h"
#include "tests/client/framework/fields/fields_fixture.h"

namespace qv::testing {

using gateway::ColumnType;

std::vector<std::vector<CBstr>> RequirementSearchAtTheGateway::FieldRows() const {
  std::vector<std::vector<CBstr>> rows = RequirementsAtTheGateway::FieldRows();
  const Properties active{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
  // Each variant starts from its own copy of active, so a column type or flag set for one field
  // does not leak into the next.
  Properties number = active;
  number[u"SF_COLUMN_TYPE"] = u"number";
  rows.push_back(Field(u"RQ_USER_NUMBER", u"REQ", number));
  Properties date = active;
  date[u"SF_COLUMN_TYPE"] = u"date";
  rows.push_back(Field(u"RQ_REQ_DATE", u"REQ", date));
  Properties byCode = active;
  byCode[u"SF_IS_BY_CODE"] = u"Y";
  rows.push_back(Field(u"RQ_REQ_PRIORITY", u"REQ", byCode));
  rows.push_back(Field(u"RQ_ATTACHMENT", u"REQ", active));
  rows.push_back(Field(u"RQ_OLD_STATE", u"REQ", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"N"}}));
  // The requirements' fields may be filtered on.
  const auto table = static_cast<std::size_t>(qv::fields::SystemFieldColumnPosition(CBstr(u"SF_TABLE_NAME")));
  // Rows are plain vectors addressed by position, so both columns' positions are looked up once
  // before the loop.
  const auto canFilter = static_cast<std::size_t>(qv::fields::SystemFieldColumnPosition(CBstr(u"SF_IS_CANFILTER")));
  for (std::vector<CBstr>& row : rows) {
    // The size is checked before the table cell is read, since a row may be too short to have one.
    // Rows of other tables stay unchanged.
    if (row.size() <= table || !(row[table] == u"REQ")) continue;
    // A row that ends before the filter column is lengthened to reach it; position n needs n + 1
    // cells, and the added ones start empty.
    if (row.size() <= canFilter) row.resize(canFilter + 1);
    row[canFilter] = CBstr(u"Y");
  }
  return rows;
}

void RequirementSearchAtTheGateway::SetUp() {
  // The columns are listed before the base SetUp runs, and the rows filled further down rely on
  // them.
  moreReqColumns_.emplace_back(u"RQ_USER_NUMBER", ColumnType::kNumber);
  moreReqColumns_.emplace_back(u"RQ_REQ_DATE", ColumnType::kDate);
  moreReqColumns_.emplace_back(u"RQ_REQ_PRIORITY", ColumnType::kText);
  moreReqColumns_.emplace_back(u"RQ_ATTACHMENT", ColumnType::kText);
  moreReqColumns_.emplace_back(u"RQ_OLD_STATE", ColumnType::kText);
  // A fatal failure in the base would return from the base function alone. The macro makes this
  // function stop too, before it uses members the base should have set.
  ASSERT_NO_FATAL_FAILURE(RequirementsAtTheGateway::SetUp());
  requests_->Update([](gateway::ProjectStore& store) {
    store.AddTable({u"REQ_TRACE",
                    u"RT_TRACE_ID",
                    {{u"RT_FROM_REQ_ID", ColumnType::kNumber}, {u"RT_TO_REQ_ID", ColumnType::kNumber}},
                    u"",
                    u""});
    // The links run 2 to 3, 2 to 4 and 4 to 2, so requirement 2 has both outgoing and incoming
    // links, and 2 and 4 point at each other.
    store.Insert(u"REQ_TRACE", 1, {{u"RT_FROM_REQ_ID", u"2"}, {u"RT_TO_REQ_ID", u"3"}});
    store.Insert(u"REQ_TRACE", 2, {{u"RT_FROM_REQ_ID", u"2"}, {u"RT_TO_REQ_ID", u"4"}});
    store.Insert(u"REQ_TRACE", 3, {{u"RT_FROM_REQ_ID", u"4"}, {u"RT_TO_REQ_ID", u"2"}});
    store.Insert(u"REQ", 5, {{u"RQ_FATHER_ID", u"1"}, {u"RQ_ORDER_ID", u"3"}, {u"RQ_REQ_NAME", u"Login audit"},
                             {u"RQ_TYPE_ID", u"3"}});
    // Below requirement 1 a path is the parent's path plus six letters, so a prefix picks out a
    // subtree: AAAAABAAAAAA matches requirement 2 and its descendant 3, but not 4 or 5.
    const struct {
      long id;
      const char16_t* path;
      const char16_t* number;
      const char16_t* attachment;
    } rows[] = {{0, u"A", u"0", u"N"},
                {1, u"AAAAAB", u"10", u"N"},
                {2, u"AAAAABAAAAAA", u"20", u"Y"},
                {3, u"AAAAABAAAAAAAAAAAA", u"30", u"N"},
                {4, u"AAAAABAAAAAB", u"40", u"N"},
                {5, u"AAAAABAAAAAC", u"50", u"N"}};
    for (const auto& row : rows) {
      store.Update(u"REQ", row.id, u"RQ_REQ_PATH", row.path);
      store.Update(u"REQ", row.id, u"RQ_USER_NUMBER", row.number);
      store.Update(u"REQ", row.id, u"RQ_ATTACHMENT", row.attachment);
    }
    // The flags are written by hand, not derived from the links, and cover an upper-case Y, a
    // lower-case y and an N.
    store.Update(u"REQ", 2, u"HAS_TRACED_TO", u"Y");
    store.Update(u"REQ", 2, u"HAS_TRACED_FROM", u"y");
    store.Update(u"REQ", 3, u"HAS_TRACED_TO", u"N");
  });
  requests_->ServeTraceabilityMatrix(gateway_);
  // The linked entities' factory is found by its table; the typed fields
  // copy the factory's field objects.
  previousTypes_ = ObjectTypeTable();
  // The table in force was saved just above, so the one installed here can be replaced by it in
  // TearDown.
  InstallObjectTypeManager();
  InstallFieldObjectCreator();
  requirements::InstallReqTraceabilityPart();
  ASSERT_EQ(factory_->QueryInterface(IReqFactory6::kIid, reinterpret_cast<void**>(&reqs_)), S_OK);
}

void RequirementSearchAtTheGateway::TearDown() {
  // The factory reference is released first, while what it may depend on is still in place; the
  // base tears down last.
  reqs_ = CComPtr<IReqFactory6>();
  requirements::SetReqTraceabilityPart(nullptr);
  SetFieldObjectCreator(nullptr);
  SetObjectTypeTable(previousTypes_);
  RequirementsAtTheGateway::TearDown();
}

std::u16string RequirementSearchAtTheGateway::ConditionOf(const std::u16string& request, const char16_t* column,
                                                          bool* noCase) {
  CFrec asked{CBstr(request)};
  asked.ReadRecord();
  std::u16string filter = asked.Get(u"IDS").Str();
  const std::size_t marker = filter.find(u"[Filter]");
  // The marker [Filter] is 8 characters long, so this keeps what follows it. Without a marker the
  // whole text is read as records.
  if (marker != std::u16string::npos) filter = filter.substr(marker + 8);
  CFrec records{CBstr(filter)};
  while (records.ReadRecord() == 1) {
    if (records.Get(u"ColumnName").Str() != column) continue;
    // The flag is written when the column is found and is otherwise left as the caller set it. The
    // presence of NO_CASE counts, not its value.
    if (noCase) *noCase = records.Exists(u"NO_CASE");
    return records.Get(u"LogicalFilter").Str();
  }
  // Tells a column with no record apart from one whose condition is empty.
  return u"(none)";
}

std::vector<LONG> RequirementSearchAtTheGateway::Ids(IList* list) {
  std::vector<LONG> ids;
  LONG count = 0;
  // A null list or a failed count gives an empty vector. Items are then read from position 1, not
  // 0.
  if (!list || FAILED(list->get_Count(&count))) return ids;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    CComPtr<IBaseField> entity;
    // The type is checked before pdispVal is read, because the variant's members share storage. An
    // item that could not be fetched stays empty and is skipped here.
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    }
    VARIANT id;
    VariantInit(&id);
    if (entity && SUCCEEDED(entity->get_ID(&id)) && SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4))) {
      ids.push_back(id.lVal);
    } else {
      // An unreadable item still takes a place, so the size and order match the list: a bad third
      // item gives {2, 3, -99}.
      ids.push_back(-99);
    }
    VariantClear(&id);
    VariantClear(&item);
  }
  return ids;
}

std::vector<std::u16string> RequirementSearchAtTheGateway::Texts(IList* list) {
  std::vector<std::u16string> texts;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return texts;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    // The text is taken before VariantClear, which frees the string the variant owns.
    texts.push_back(CBstr::FromVariant(item));
    VariantClear(&item);
  }
  return texts;
}

}  // namespace qv::testing
