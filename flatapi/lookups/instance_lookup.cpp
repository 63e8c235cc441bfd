/*
 * Answers how many instances a test has in a test set and which numbers they carry. SqlServer
 * chooses the path: a query on TESTCYCL, or a walk from TestSetFactory through the set's
 * TSTestFactory to a filtered list. ListInstances and InstanceList use the object model on either
 * side of that choice. CountInstances, ListInstances and InstanceNumbersText raise their failures,
 * and each has a quiet twin that turns a failure into a fixed answer.
 */
#include "flatapi/lookups/instance_lookup.h"

#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/state/process_state.h"
#include "shared/text/exception.h"

namespace qv::flatapi {
namespace {

// Sets no order, so a caller that needs one appends it, as InstanceNumbersText does, or searches
// the rows itself, as FirstInstance does.
std::string InstanceQuery(long test_set, long test) {
  return " SELECT TC_TEST_INSTANCE FROM TESTCYCL WHERE TC_CYCLE_ID = " + SqlInteger(test_set) + " AND " +
         "TC_TEST_ID" + " = " + SqlInteger(test);
}

// The limit is inclusive: 920 still takes the query, 921 the object model.
bool SqlServer() { return ProcessState::Instance().ServerVersion() <= 920; }

CComPtr<IDispatch> Connection() {
  CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
  // Raised rather than answered with null, so the raising functions report a missing connection as
  // a failure and not as "no instances".
  if (!connection) throw qv::shared::Exception("No connection.");
  return connection;
}

}  // namespace

long CountInstances(long test_set, long test) {
  const CComPtr<IDispatch> connection = Connection();
  if (SqlServer()) return RecordCount(RunSql(connection.get(), InstanceQuery(test_set, test)));
  const Variant sets = GetObjectProperty(connection.get(), u"TestSetFactory");
  const Variant set = GetObjectProperty(sets.AsObject(), u"Item", {Variant::Int(test_set)});
  const Variant instances = GetObjectProperty(set.AsObject(), u"TSTestFactory");
  const Variant filter = GetObjectProperty(instances.AsObject(), u"Filter");
  // The filter is a property indexed by column name. It must be set before NewList, which makes
  // the list from it; otherwise the set's other tests would be counted too.
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(SqlInteger(test)), {Variant::Text("TC_TEST_ID")});
  const Variant list = CallMethod(filter.AsObject(), u"NewList");
  return GetProperty(list.AsObject(), u"Count").AsInt();
}

long InstanceCount(long test_set, long test) {
  try {
    return CountInstances(test_set, test);
  } catch (const std::exception&) {
    return 0;
  }
}

Variant ListInstances(long test_set, long test) {
  const CComPtr<IDispatch> connection = Connection();
  const Variant sets = GetObjectProperty(connection.get(), u"TestSetFactory");
  const Variant set = GetObjectProperty(sets.AsObject(), u"Item", {Variant::Int(test_set)});
  const Variant instances = GetObjectProperty(set.AsObject(), u"TSTestFactory");
  const Variant filter = GetObjectProperty(instances.AsObject(), u"Filter");
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(SqlInteger(test)), {Variant::Text("TC_TEST_ID")});
  // A direction alone sorts nothing (a column sorts only with a place
  // among the sort keys), and the first instance must be the lowest: the
  // instance number is made the first sort key, ascending.
  PutProperty(filter.AsObject(), u"Order", Variant::Int(1), {Variant::Text("TC_TEST_INSTANCE")});
  PutProperty(filter.AsObject(), u"OrderDirection", Variant::Int(0), {Variant::Text("TC_TEST_INSTANCE")});
  return CallMethod(filter.AsObject(), u"NewList");
}

bool InstanceList(long test_set, long test, Variant& list) {
  try {
    // Assigned only once the list has been made, so after a failure `list` still holds what the
    // caller passed in.
    list = ListInstances(test_set, test);
    return list.IsObject();
  } catch (const std::exception&) {
    return false;
  }
}

// Both paths append the separator after every number and trim at the end: instances 1, 2 and 5
// with "," build "1,2,5," and return "1,2,5". No instances give an empty text, which the check
// before the trim lets through.
std::string InstanceNumbersText(long test_set, long test, std::string_view separator) {
  std::string text;
  if (SqlServer()) {
    const Variant records = RunSql(Connection().get(), InstanceQuery(test_set, test) + " ORDER BY " + "TC_TEST_INSTANCE");
    const long count = RecordCount(records);
    // Records count from 0 here, whereas the object model's list below counts from 1.
    for (long i = 0; i < count; ++i) {
      text += FieldAt(records, i, "TC_TEST_INSTANCE").AsText();
      text += separator;
    }
  } else {
    const Variant list = ListInstances(test_set, test);
    const long count = GetProperty(list.AsObject(), u"Count").AsInt();
    for (long i = 1; i <= count; ++i) {
      const Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
      text += std::to_string(GetProperty(item.AsObject(), u"Instance").AsInt());
      text += separator;
    }
  }
  // The last separator goes (meant for a one-character separator).
  if (!text.empty()) text.pop_back();
  return text;
}

void InstanceNumbers(long test_set, long test, std::string_view separator, std::string& text) {
  text.clear();
  try {
    // The text is built whole before it is assigned, so a failure halfway leaves it empty and not
    // cut short.
    text = InstanceNumbersText(test_set, test, separator);
  } catch (const std::exception&) {
    // Nothing is answered for a list that could not be read whole.
  }
}

long FirstInstance(long test_set, long test) {
  if (!SqlServer()) {
    Variant list;
    try {
      if (!InstanceList(test_set, test, list) || GetProperty(list.AsObject(), u"Count").AsInt() < 1) return -1;
      // Taking item 1 as the lowest relies on the ascending order that ListInstances sets up.
      const Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(1)});
      return GetProperty(item.AsObject(), u"Instance").AsInt();
    } catch (const std::exception&) {
      return -1;
    }
  }
  // Declared outside the two try blocks, which are kept apart because a query that fails to run
  // answers 1, while rows that cannot be read answer -1.
  Variant records;
  try {
    records = RunSql(Connection().get(), InstanceQuery(test_set, test));
  } catch (const std::exception&) {
    return 1;
  }
  try {
    long lowest = -1;
    const long count = RecordCount(records);
    for (long i = 0; i < count; ++i) {
      const long instance = FieldAt(records, i, "TC_TEST_INSTANCE").AsInt();
      // -1 stands for "none yet": rows 4, 2, 7 leave 4, then 2, then 2. Without rows it is
      // returned as it is.
      if (lowest == -1 || instance < lowest) lowest = instance;
    }
    return lowest;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace qv::flatapi
