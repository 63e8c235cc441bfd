// The server's side of test instances, from the project store's TESTCYCL
// rows: their reads and lists (GetTSTestValue; a test-lab folder's flat
// view, IS_FLAT_VIEW, lists the instances of every test set below the
// folder's TESTFOLDER_PATH), their creation and change
// (PostTSTest), their removal (DeleteTSTest) and the two generators the
// client calls by name ("GenerateTestInstanceXML",
// "GenerateTestConfigFromInstance"). The planning test's fields and the
// configuration's columns travel inside each instance's FIELDS, as a
// server joins them.
#include <map>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

constexpr char16_t kInstances[] = u"TESTCYCL";
constexpr char16_t kTests[] = u"TEST";
constexpr char16_t kConfigs[] = u"TEST_CONFIGS";

// The size test comes first, so a text shorter than the head never matches. WithRelatedFields
// relies on the underscore in its heads: TSC_NAME does not start with TS_, so the two groups stay
// apart.
bool StartsWith(const std::u16string& text, std::u16string_view head) {
  return text.size() >= head.size() && std::u16string_view(text).substr(0, head.size()) == head;
}

// The value of one column of one row; empty when the store lacks either.
std::u16string ColumnOf(ProjectStore& store, const std::u16string& table, const std::u16string& idText,
                        const std::u16string& column) {
  // An empty or negative id names no row and a missing column has no value, so both give an empty
  // text before the store is asked. Callers can therefore chain lookups without checking each
  // step.
  if (idText.empty() || idText[0] == u'-' || !store.HasColumn(table, column)) return {};
  ListRequest list;
  list.table = table;
  list.ids = idText;
  list.fields = column;
  const ListAnswer rows = store.List(list);
  return rows.rows.empty() ? std::u16string() : ValueOf(rows.rows.front(), column);
}

// The instances of a test set, whole rows with the columns asked.
std::vector<ListRow> InstancesOf(ProjectStore& store, long long testSet) {
  // Reads the whole table and keeps the rows whose TC_CYCLE_ID is the set's number in decimal
  // text, so the cost grows with all instances, not with those of the set.
  std::vector<ListRow> rows;
  for (const ListRow& row : AllRows(store, kInstances, u"TC_CYCLE_ID,TC_TEST_ID,TC_TEST_INSTANCE")) {
    if (ValueOf(row, u"TC_CYCLE_ID") == Decimal(testSet)) rows.push_back(row);
  }
  return rows;
}

// The instances of every test set in a test-lab folder whose path starts
// with the given one (the folder's flat view): the folder, its
// sub-folders and their test sets.
std::vector<long long> InstancesBelowPath(ProjectStore& store, const std::u16string& path) {
  // Works down three tables: folders by path, then the test sets in those folders, then the
  // instances in those sets. An empty path stops here, because every folder's path starts with it
  // and the answer would be every foldered instance.
  std::vector<long long> ids;
  if (path.empty() || !store.HasColumn(u"CYCL_FOLD", u"CF_ITEM_PATH")) return ids;
  // Used as a set of ids, kept as decimal text so that they compare directly with the CY_FOLDER_ID
  // texts below. The folder itself is included, since its path starts with itself.
  std::map<std::u16string, bool> folders;
  for (const ListRow& row : AllRows(store, u"CYCL_FOLD", u"CF_ITEM_PATH")) {
    if (StartsWith(ValueOf(row, u"CF_ITEM_PATH"), path)) folders[Decimal(row.id)] = true;
  }
  std::map<std::u16string, bool> testSets;
  for (const ListRow& row : AllRows(store, u"CYCLE", u"CY_FOLDER_ID")) {
    if (folders.count(ValueOf(row, u"CY_FOLDER_ID")) != 0) testSets[Decimal(row.id)] = true;
  }
  for (const ListRow& row : AllRows(store, kInstances, u"TC_CYCLE_ID")) {
    if (testSets.count(ValueOf(row, u"TC_CYCLE_ID")) != 0) ids.push_back(row.id);
  }
  return ids;
}

}  // namespace

// TestConfigFromInstance adds rows with TSC_NAME and TSC_TEST_ID alone, so readers of the other
// columns must expect them unset. ResetInstancesParameters checks TSC_TEST_ID against the test a
// request names.
TableSchema TestConfigSchema() {
  return {kConfigs,
          u"TSC_ID",
          {{u"TSC_NAME", ColumnType::kText},
           {u"TSC_TEST_ID", ColumnType::kNumber},
           {u"TSC_DESC", ColumnType::kText},
           {u"TSC_EXEC_STATUS", ColumnType::kText},
           {u"TSC_CREATED_BY", ColumnType::kText},
           {u"TSC_CREATION_DATE", ColumnType::kText},
           {u"TSC_DATA_FILTERING", ColumnType::kText},
           {u"TSC_DATA_STATE", ColumnType::kNumber},
           {u"TSC_HAS_DEPENDENCIES", ColumnType::kNumber},
           {u"TSC_TEST_NAME", ColumnType::kText}},
          u"TSC_TEST_ID",
          u""};
}

// The handlers keep a pointer to this object, so it must outlive their use by the gateway.
void EntityRequests::ServeTestInstances(Gateway& gateway) {
  gateway.Handle(u"GetTSTestValue", [this](const GatewayRequest& r) { return TestInstanceFetch(r); });
  gateway.Handle(u"PostTSTest", [this](const GatewayRequest& r) { return TestInstancePost(r); });
  gateway.Handle(u"DeleteTSTest", [this](const GatewayRequest& r) { return TestInstanceDelete(r); });
  gateway.Handle(u"GenerateTestInstanceXML", [this](const GatewayRequest& r) { return TestInstanceXml(r); });
  gateway.Handle(u"GenerateTestConfigFromInstance",
                 [this](const GatewayRequest& r) { return TestConfigFromInstance(r); });
}

// Rewrites a finished answer record by record: an instance's FIELDS gains the joined columns,
// other records pass unchanged, and the planning tests may follow at the end. It takes no lock
// itself; TestInstanceFetch calls it inside Serve, so the lookups belong to the same locked step
// as the list.
std::u16string EntityRequests::WithRelatedFields(const std::u16string& answer, const CFrec& asked) {
  std::vector<std::u16string> related;
  for (const std::u16string& field : Split(asked.Get(u"FIELDS").Str())) {
    if (StartsWith(field, u"TS_") || StartsWith(field, u"CY_") || StartsWith(field, u"TSC_")) related.push_back(field);
  }
  // A fetch with NEW gets the joined columns but no test records, even if it asks for related
  // data.
  const bool withTests = asked.Exists(u"INCLUDE_RELATED_DATA") && !asked.Exists(u"NEW");
  CFrec reader{CBstr(answer)};
  CFrec written;
  // Keyed by test id, so three instances of test 7 lead to one record for it, and the tests are
  // written in ascending order of id.
  std::map<long long, bool> tests;
  while (reader.ReadRecord() == 1) {
    // A record with TABLE_NAME, or without an ID, is not an instance; it is copied whole and gets
    // no joined columns.
    const bool instance = reader.Exists(u"ID") && !reader.Exists(u"TABLE_NAME");
    for (int i = 0; i < reader.GetCount(); ++i) {
      const std::u16string name = reader.GetNameAt(i).Str();
      // An instance's FIELDS is held back here because the extended one is added below; copying it
      // too would leave two entries of that name in the record.
      if (name != u"FIELDS" || !instance) written.Add(reader.GetNameAt(i), reader.GetValueAt(i));
    }
    if (instance) {
      // Every instance answers the names asked, its own columns or not.
      CFrec fields(reader.Get(u"FIELDS"));
      fields.ReadRecord();
      const std::u16string id = reader.Get(u"ID").Str();
      const std::u16string test = ColumnOf(store_, kInstances, id, u"TC_TEST_ID");
      for (const std::u16string& field : related) {
        std::u16string value;
        if (StartsWith(field, u"TSC_")) {
          // The configuration's columns; its id only when the row exists.
          const std::u16string config = ColumnOf(store_, kInstances, id, u"TC_TEST_CONFIG_ID");
          // Empty and negative ids are ruled out before IdOf and HasRow see them. An instance that
          // holds configuration 12 when no row 12 exists answers an empty TSC_ID, not 12.
          const bool exists = !config.empty() && config[0] != u'-' && store_.HasRow(kConfigs, IdOf(CBstr(config)));
          value = field == u"TSC_ID" ? (exists ? config : std::u16string()) : ColumnOf(store_, kConfigs, config, field);
        } else if (StartsWith(field, u"CY_")) {
          // Two lookups: the instance gives its test set's id, and that row gives the column. An
          // instance without a test set yields an empty id, and so an empty value.
          value = ColumnOf(store_, u"CYCLE", ColumnOf(store_, kInstances, id, u"TC_CYCLE_ID"), field);
        } else {
          value = ColumnOf(store_, kTests, test, field);
        }
        fields.Set(CBstr(field), CBstr(value));
      }
      if (!test.empty() && store_.HasRow(kTests, IdOf(CBstr(test)))) tests[IdOf(CBstr(test))] = true;
      written.Add(u"FIELDS", fields.WriteText());
    }
    written.EndRecord();
  }
  if (withTests && store_.HasColumn(kTests, u"TS_NAME")) {
    // The planning tests come with the list, for the test factory's cache.
    for (const auto& [test, unused] : tests) {
      written.Add(u"ID", Decimal(test));
      // The table name tells these records from the instances, whose ids come from another table
      // and may be the same numbers.
      written.Add(u"TABLE_NAME", kTests);
      CFrec fields;
      fields.Add(u"TS_NAME", ColumnOf(store_, kTests, Decimal(test), u"TS_NAME"));
      written.Add(u"FIELDS", fields.WriteText());
      written.EndRecord();
    }
  }
  return written.GetText().Str();
}

// Four forms of request are told apart, and the first that fits wins: a test with its instance
// number and no IDS, then NEW, then the flat view, then an ordinary list. Each ends in
// WithRelatedFields, so joined columns are answered alike in all four.
Reply EntityRequests::TestInstanceFetch(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    CFrec asked = RequestRecord(request);
    if (asked.Exists(u"TESTID") && asked.Exists(u"TEST_INSTANCE") && !asked.Exists(u"IDS")) {
      // One instance by its test and number in its test set: an instance
      // the client knows only by those.
      const long long testSet = OwnerIdOf(asked.Get(u"TESTSET"));
      std::vector<long long> ids;
      for (const ListRow& row : InstancesOf(store_, testSet)) {
        // Both values are compared as text, so a TEST_INSTANCE of 02 does not find the number
        // stored as 2.
        if (ValueOf(row, u"TC_TEST_ID") == asked.Get(u"TESTID").Str() &&
            ValueOf(row, u"TC_TEST_INSTANCE") == asked.Get(u"TEST_INSTANCE").Str()) {
          ids.push_back(row.id);
        }
      }
      std::u16string fields = asked.Get(u"FIELDS").Str();
      // A request that names no fields still gets one column. The choice is written back to the
      // request so that WithRelatedFields reads the same list.
      if (fields.empty()) fields = u"TC_TESTCYCL_ID";
      asked.Set(u"FIELDS", CBstr(fields));
      return Answer().Text(WithRelatedFields(RowsAnswer(store_, kInstances, ids, fields), asked));
    }
    if (asked.Exists(u"NEW")) {
      std::vector<long long> ids;
      for (const std::u16string& id : Split(asked.Get(u"IDS").Str())) ids.push_back(IdOf(CBstr(id)));
      if (ids.empty()) throw BadRequest("no ids");
      return Answer().Text(
          WithRelatedFields(RowsAnswer(store_, kInstances, ids, asked.Get(u"FIELDS").Str()), asked));
    }
    if (asked.Exists(u"IS_FLAT_VIEW")) {
      return Answer().Text(WithRelatedFields(
          RowsAnswer(store_, kInstances, InstancesBelowPath(store_, asked.Get(u"TESTFOLDER_PATH").Str()),
                     asked.Get(u"FIELDS").Str()),
          asked));
    }
    // A negative TESTSET, such as -1, sets no OWNER_ID, so it does not narrow the list to one test
    // set.
    if (asked.Exists(u"TESTSET") && OwnerIdOf(asked.Get(u"TESTSET")) >= 0) asked.Set(u"OWNER_ID", asked.Get(u"TESTSET"));
    // The step-parameter form asks for every instance of the ids.
    if (asked.Exists(u"LIMIT") && OwnerIdOf(asked.Get(u"LIMIT")) < 0) asked.Remove(u"LIMIT");
    asked.Remove(u"TABLE_NAME");
    // The store lists its own columns; the joined ones are added after.
    CFrec listed = asked;
    std::u16string own;
    for (const std::u16string& field : Split(asked.Get(u"FIELDS").Str())) {
      if (store_.HasColumn(kInstances, field)) own += (own.empty() ? u"" : u",") + field;
    }
    // When only joined columns are asked, TC_CYCLE_ID stands in as the one listed column, so the
    // answer carries it although nobody named it.
    listed.Set(u"FIELDS", CBstr(own.empty() ? std::u16string(u"TC_CYCLE_ID") : own));
    return Answer().Text(WithRelatedFields(ListText(kInstances, listed, u""), asked));
  });
}

// A change (METHOD POST) goes to the shared Post; anything else creates instances, one for each
// record. Creation runs in two passes, first checking and completing every record, then inserting,
// so a record refused in the first pass leaves no rows behind from those before it.
Reply EntityRequests::TestInstancePost(const GatewayRequest& request) {
  {
    bool update = false;
    // This read happens outside Serve, so its exceptions must be turned into an error answer here.
    try {
      update = RequestRecord(request).Get(u"METHOD") == u"POST";
    } catch (const std::exception&) {
      return Answer::Error(kBadRequestError, u"The request cannot be served.");
    }
    if (update) return Post(PostFunction{u"PostTSTest", kInstances, u"TC_TESTCYCLE_VER_STAMP", {}}, request);
  }
  return Serve(lock_, [&]() -> Reply {
    if (!request.call) throw BadRequest("no call");
    CFrec asked{CBstr(request.call->TextInput(0))};
    struct Added {
      Values values;
    };
    std::vector<Added> added;
    while (asked.ReadRecord() == 1) {
      const long long testSet = OwnerIdOf(asked.Get(u"TESTSET"));
      const long long test = OwnerIdOf(asked.Get(u"TESTID"));
      if (!store_.HasRow(u"CYCLE", testSet)) throw NotFound("no such test set");
      Added one;
      // The record's own values go in first so that the assignments below decide the set, test,
      // number and stamp. Without METHOD CREATE, NEW_VALUES is not read and the row is built from
      // the named entries.
      if (asked.Get(u"METHOD") == u"CREATE") one.values = ValuesOf(store_, kInstances, asked.Get(u"NEW_VALUES"));
      // An instance of a configuration alone names no test of its own.
      if (test > 0 && !store_.HasRow(kTests, test)) throw NotFound("no such test");
      // After the highest number the test has in the set, so that no two
      // instances share one.
      long long number = 1;
      for (const ListRow& row : InstancesOf(store_, testSet)) {
        if (ValueOf(row, u"TC_TEST_ID") != Decimal(test)) continue;
        const std::u16string held = ValueOf(row, u"TC_TEST_INSTANCE");
        if (!held.empty() && held[0] != u'-' && IdOf(CBstr(held)) >= number) number = IdOf(CBstr(held)) + 1;
      }
      // Earlier records of this request are not in the store yet, so their numbers are taken from
      // the pending values. Two records for a test new to the set get 1 and 2.
      for (const Added& earlier : added) {
        bool same = false;
        long long held = 0;
        for (const auto& [column, value] : earlier.values) {
          if (column == u"TC_TEST_ID") same = value == Decimal(test);
          if (column == u"TC_TEST_INSTANCE") held = IdOf(CBstr(value));
        }
        if (same && held >= number) number = held + 1;
      }
      Assign(one.values, u"TC_CYCLE_ID", Decimal(testSet));
      Assign(one.values, u"TC_TEST_ID", Decimal(test));
      Assign(one.values, u"TC_TEST_INSTANCE", Decimal(number));
      if (asked.Exists(u"TESTCONFIGID")) Assign(one.values, u"TC_TEST_CONFIG_ID", asked.Get(u"TESTCONFIGID").Str());
      // Only a missing TC_STATUS gets the default; one that came in NEW_VALUES is kept, even if
      // empty.
      bool hasStatus = false;
      for (const auto& [column, value] : one.values) hasStatus = hasStatus || column == u"TC_STATUS";
      if (!hasStatus) Assign(one.values, u"TC_STATUS", u"No Run");
      Assign(one.values, u"TC_TESTCYCLE_VER_STAMP", u"0");
      added.push_back(std::move(one));
    }
    if (added.empty()) throw BadRequest("no request record");
    CFrec answer;
    // Rows are made and answered in the order of the records, so the client can match each new id
    // to what it sent. FIELDS returns the whole row, including the number and status chosen here.
    for (Added& one : added) {
      const long long id = store_.NextId(kInstances);
      store_.Insert(kInstances, id, one.values);
      answer.Add(u"ID", Decimal(id));
      CFrec fields;
      for (const auto& [column, value] : one.values) fields.Add(column, value);
      answer.Add(u"FIELDS", fields.WriteText());
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  });
}

// Ids that have no row or belong to another set are passed over without an error, and the answer's
// IDS names just the rows removed. With TESTSET 5 and IDS 10,11,12, where 11 is in set 6 and 12
// does not exist, the answer is 10.
Reply EntityRequests::TestInstanceDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string testSet = asked.Get(u"TESTSET").Str();
    std::u16string removed;
    for (const std::u16string& id : Split(asked.Get(u"IDS").Str())) {
      const long long row = IdOf(CBstr(id));
      if (!store_.HasRow(kInstances, row)) continue;
      // An instance of another test set is not this set's to remove.
      if (testSet != u"-1" && ColumnOf(store_, kInstances, Decimal(row), u"TC_CYCLE_ID") != testSet) continue;
      store_.Delete(kInstances, row);
      removed += (removed.empty() ? u"" : u",") + Decimal(row);
    }
    CFrec answer;
    answer.Add(u"IDS", removed);
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::TestInstanceXml(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"ID"));
    if (!store_.HasRow(kInstances, id)) throw NotFound("no such instance");
    // Any value but Y, a missing one included, counts as N.
    const std::u16string steps = asked.Get(u"SHOW_DESIGN_STEPS") == u"Y" ? u"Y" : u"N";
    return Answer().Text(u"<TestInstance ID=\"" + Decimal(id) + u"\" DesignSteps=\"" + steps + u"\"/>");
  });
}

Reply EntityRequests::TestConfigFromInstance(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"ID"));
    if (!store_.HasRow(kInstances, id)) throw NotFound("no such instance");
    if (asked.Get(u"NEW_CONFIG_NAME").IsEmpty()) throw BadRequest("no name");
    // Both refusals come before this point, so a refused request creates no configuration. The row
    // is inserted before the instance is pointed at it, and the new id replaces any configuration
    // the instance had.
    const long long config = store_.NextId(kConfigs);
    store_.Insert(kConfigs, config,
                  {{u"TSC_NAME", asked.Get(u"NEW_CONFIG_NAME").Str()},
                   {u"TSC_TEST_ID", ColumnOf(store_, kInstances, Decimal(id), u"TC_TEST_ID")}});
    store_.Update(kInstances, id, u"TC_TEST_CONFIG_ID", Decimal(config));
    CFrec answer;
    answer.Add(u"NEW_CONFIG_ID", Decimal(config));
    return Answer().Text(answer.WriteText().Str());
  });
}

void EntityRequests::ServeTestConfigs(Gateway& gateway) {
  gateway.Handle(u"ResetSelectedInstancesParameters",
                 [this](const GatewayRequest& r) { return ResetInstancesParameters(r); });
}

Reply EntityRequests::ResetInstancesParameters(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long config = IdOf(asked.Get(u"TESTCONFIGID"));
    if (!store_.HasRow(kConfigs, config)) throw NotFound("no such configuration");
    // Compared as text: a configuration made from an instance without a test has an empty
    // TSC_TEST_ID and matches no numbered TESTID.
    if (ColumnOf(store_, kConfigs, Decimal(config), u"TSC_TEST_ID") != asked.Get(u"TESTID").Str()) {
      throw NotFound("the configuration is not the test's");
    }
    if (asked.Get(u"IDS").IsEmpty()) throw BadRequest("no parameters named");
    return Answer().Text(u"{\n}\n");
  });
}

}  // namespace qv::gateway
