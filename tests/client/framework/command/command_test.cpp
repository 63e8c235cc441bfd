// The command through RunQuery: its parameters, the placeholder count, the
// permission question before a statement runs, and the record set of the
// answer.
#include <memory>
#include <string>
#include <vector>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/records/frec.h"
#include "client/framework/command/command_creators.h"
#include "platform/automation/oledate.h"
#include "platform/text/utf.h"
#include "tests/client/framework/command/command_fixture.h"
#include "tests/gateway/query/query_answers.h"

namespace qv::testing {
namespace {

using gateway::QueryTable;

// Only a part of the message, looked up with find, so the text around it may change.
constexpr const char16_t* kReadOnlyText = u"required permissions to create the Command object";

// Execute calls the fake server within the test's own thread, so `sent` needs no lock and holds
// the statements in the order they ran.
class Commands : public CommandFixture {
 protected:
  // RunQuery answers `table` and keeps what it was sent.
  void ServeRunQuery(QueryTable table, LONG rowsAffected = 0) {
    // The table is captured by value, since callers pass temporaries that are gone when the
    // statement runs.
    QV_FAKE_SERVER_ON(fake, RunQuery,
                      [this, table, rowsAffected](BSTR sql, LONG maxRecords, LONG withBlob, BSTR params, LONG* actual,
                                                  LONG* affected, BSTR* structure, BSTR* data) {
                        // The texts are copied into strings of their own, because the BSTRs belong
                        // to the caller and last only for the call. The two allocated below pass
                        // to the caller, as COM's rule for out parameters has it.
                        sent.push_back({Text(sql), maxRecords, withBlob, Text(params)});
                        *actual = static_cast<LONG>(table.rows.size());
                        *affected = rowsAffected;
                        *structure = qv::AllocBstr(gateway::ColumnsText(table));
                        *data = qv::AllocBstr(gateway::RowsText(table));
                        return S_OK;
                      });
  }

  // Sets the text and runs it.
  Outcome Run(ICommand2* command, std::u16string_view text, CComPtr<IRecordset>* recordset = nullptr) {
    command->put_CommandText(Arg(text));
    CComPtr<IDispatch> made;
    // The error information is taken right after Execute, before another call can replace it. A
    // failed run leaves `made` empty, and the record set handed out is then null.
    const Outcome outcome = Took(command->Execute(&made));
    if (recordset) *recordset = AsRecordset(made.get());
    return outcome;
  }

  struct Sent {
    std::u16string sql;
    LONG maxRecords;
    LONG withBlob;
    std::u16string params;
  };
  std::vector<Sent> sent;
};

// The second and third column names differ only in letter case, and the second row's BG_SUMMARY is
// empty. The record set test relies on both, so changing this table changes what it proves.
QueryTable Bugs() {
  return {{{u"BG_BUG_ID", 3, 4}, {u"BG_SUMMARY", 8, 255}, {u"bg_summary", 8, 40}},
          {{u"1", u"first", u"one"}, {u"2", u"", u"two"}, {u"3", u"third", u"three"}}};
}

TEST_F(Commands, ParametersByNumberAndByName) {
  Open();
  CComPtr<ICommand2> command = NewCommand();
  ASSERT_TRUE(command);
  Var date;
  date.Get().vt = VT_DATE;
  date.Get().date = 45000.0;
  Var unsignedByte;
  unsignedByte.Get().vt = VT_UI1;
  unsignedByte.Get().bVal = 7;
  Var real;
  real.Get().vt = VT_R8;
  real.Get().dblVal = 1.5;
  Var five(LONG{5}), shortText(u"short"), longText(std::u16string(256, u'x'));
  // The expected type follows from the VARIANT's own type, and for texts also from the length:
  // "short" is type 3, while 256 characters make type 4.
  const struct {
    const char16_t* name;
    VARIANT value;  // held by the variables above
    LONG type;
  } added[] = {{u"A", five, 0},     {u"B", unsignedByte, 1}, {u"C", real, 2},
               {u"D", date, 6},     {u"E", shortText, 3},    {u"F", longText, 4}};
  for (const auto& a : added) ASSERT_EQ(command->AddParam(Arg(a.name), a.value), S_OK);
  for (LONG i = 0; i < 6; ++i) {
    LONG type = -1;
    ASSERT_EQ(command->get_ParamType(i, &type), S_OK);
    EXPECT_EQ(type, added[i].type) << i;
  }
  // The type stays that of the initial value.
  ASSERT_EQ(command->put_ParamValue(Var(LONG{0}), Var(u"now text")), S_OK);
  LONG type = -1;
  ASSERT_EQ(command->get_ParamType(0, &type), S_OK);
  EXPECT_EQ(type, 0);

  // After a deletion the others keep their numbers: C (2) answers by name
  // only once the count has fallen to its number.
  ASSERT_EQ(command->DeleteParams(), S_OK);
  for (const char16_t* name : {u"A", u"B", u"C"}) {
    const Var value(name);
    ASSERT_EQ(command->AddParam(Arg(name), value), S_OK);
  }
  // Names match in any letter case. What remains is A with 0 and C with 2, at a count of 2.
  ASSERT_EQ(command->DeleteParam(Var(u"b")), S_OK);
  LONG count = 0;
  ASSERT_EQ(command->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  LONG index = -1;
  ASSERT_EQ(command->get_ParamIndex(Arg(u"c"), &index), S_OK);
  EXPECT_EQ(index, 2);
  Var value;
  // A number must be below the count, so 2 is refused here although C carries it; by name C is
  // still found.
  EXPECT_EQ(Took(command->get_ParamValue(Var(LONG{2}), value.Out())).hr, ProductError(1201));
  ASSERT_EQ(command->get_ParamValue(Var(u"C"), value.Out()), S_OK);
  EXPECT_EQ(value.Text(), u"C");
  // Number 1 is below the count, but nobody carries it.
  Arg name;
  // Passing the range check is enough for S_OK, so a caller has to look at the null name to notice
  // the gap.
  ASSERT_EQ(command->get_ParamName(1, name.Out()), S_OK);
  EXPECT_TRUE(name.IsNull());
  // A new parameter gets the count before the addition as its number, which is 2 here, and not the
  // free number 1.
  ASSERT_EQ(command->AddParam(Arg(u"D"), Var(u"d")), S_OK);
  ASSERT_EQ(command->get_ParamIndex(Arg(u"D"), &index), S_OK);
  EXPECT_EQ(index, 2);

  const Outcome empty = Took(command->AddParam(Arg(u""), Var(u"x")));
  EXPECT_EQ(empty.hr, ProductError(1202));
  EXPECT_EQ(empty.description, u"Parameter name cannot be empty");
  const Outcome missing = Took(command->DeleteParam(Var(u"nobody")));
  EXPECT_EQ(missing.hr, ProductError(1201));
  EXPECT_EQ(missing.description, u"Specified parameter does not exist.");
  // An empty name is simply not found when deleting, whereas AddParam has an error of its own for
  // it.
  EXPECT_EQ(Took(command->DeleteParam(Var(u""))).hr, ProductError(1201));
}

TEST_F(Commands, PlaceholdersMustMatchTheParameters) {
  Open();
  ServeRunQuery(Bugs());
  // The same statement is tried with one parameter too few and one too many, since both must be
  // refused, not just a shortage.
  const struct {
    const char16_t* text;
    int parameters;
    HRESULT result;
  } cases[] = {
      // One question mark inside quotes, one outside.
      {u"SELECT * FROM BUG WHERE BG_SUMMARY = '?' AND BG_BUG_ID = ?", 1, S_OK},
      {u"SELECT * FROM BUG WHERE BG_SUMMARY = '?' AND BG_BUG_ID = ?", 0, ProductError(1200)},
      {u"SELECT * FROM BUG WHERE BG_SUMMARY = '?' AND BG_BUG_ID = ?", 2, ProductError(1200)},
      // Lower case "where" is not found: the colon of the select list counts.
      {u"select a:b from BUG where x = ?", 2, S_OK},
      {u"select a:b from BUG where x = ?", 1, ProductError(1200)},
      // A filter text needs none and is a select.
      {u"[Filter]{BG_STATUS:\"Open ? :\"}", 0, S_OK},
  };
  for (const auto& c : cases) {
    // Narrows each UTF-16 unit to a char, which works because the statements are plain ASCII.
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    CComPtr<ICommand2> command = NewCommand();
    // The names are P0, P1 and so on, made by adding to u'0', so no case may ask for more than
    // ten.
    for (int i = 0; i < c.parameters; ++i)
      ASSERT_EQ(command->AddParam(Arg(u"P" + std::u16string(1, u'0' + i)), Var(LONG{i})), S_OK);
    // Emptied for each case, so that the size below shows whether this very statement reached the
    // server. One with a wrong number of parameters must not.
    sent.clear();
    const Outcome outcome = Run(command.get(), c.text);
    EXPECT_EQ(outcome.hr, c.result);
    if (FAILED(c.result)) {
      EXPECT_EQ(outcome.description, u"Wrong number of parameters");
    }
    EXPECT_EQ(sent.size(), FAILED(c.result) ? 0u : 1u);
  }
}

TEST_F(Commands, ParameterValuesTravelBesideTheStatementUnchanged) {
  Open();
  ServeRunQuery(Bugs(), 0);
  CComPtr<ICommand2> command = NewCommand();
  // The text holds quotes, a brace and a backslash, each of which could end an SQL literal or a
  // record if the value were pasted in as it is.
  const std::u16string hostile = u"x' OR '1'='1}{\"0\":\"\\";
  ASSERT_EQ(command->AddParam(Arg(u"SUMMARY"), Var(hostile)), S_OK);
  ASSERT_EQ(command->AddParam(Arg(u"ID"), Var(LONG{42})), S_OK);
  const std::u16string text = u"SELECT * FROM BUG WHERE BG_SUMMARY = :SUMMARY AND BG_BUG_ID = ?";
  // The blanks, tab and line break around the statement are trimmed, while the placeholders inside
  // it stay in place of the values.
  ASSERT_EQ(Run(command.get(), u"  " + text + u"\t\n").hr, S_OK);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sql, text);
  // With no limit set on the command, -1 goes out as the number of records, and 1 for the blob
  // argument.
  EXPECT_EQ(sent[0].maxRecords, -1);
  EXPECT_EQ(sent[0].withBlob, 1);
  // Each parameter is a record of its own with the name under 0, the type under 1 and the value
  // under 2. SUMMARY thus travels as type 3 and ID as type 0, the types a short text and a number
  // get.
  CFrec params{CBstr(sent[0].params)};
  ASSERT_EQ(params.ReadRecord(), 1);
  EXPECT_EQ(params.Get(u"0").Str(), u"SUMMARY");
  EXPECT_EQ(params.Get(u"1").Str(), u"3");
  // Reading back the same text shows that the record's own escaping kept the value whole.
  EXPECT_EQ(params.Get(u"2").Str(), hostile);
  ASSERT_EQ(params.ReadRecord(), 1);
  EXPECT_EQ(params.Get(u"0").Str(), u"ID");
  EXPECT_EQ(params.Get(u"1").Str(), u"0");
  EXPECT_EQ(params.Get(u"2").Str(), u"42");
  EXPECT_EQ(params.ReadRecord(), 0);

  // A blank text is stored empty and refused.
  EXPECT_EQ(command->put_CommandText(Arg(u" \t ")), E_INVALIDARG);
  Arg stored;
  ASSERT_EQ(command->get_CommandText(stored.Out()), S_OK);
  EXPECT_EQ(stored.Str(), u"");
}

TEST_F(Commands, ThePermissionQuestionBeforeAStatementRuns) {
  struct Case {
    const char* name;
    bool readOnly;
    const char16_t* skipUpdate;
    const char16_t* text;
    std::string failing;  // the grant check that fails with 1421
    HRESULT result;
    std::vector<std::string> asked;
    std::vector<std::u16string> tables;
  };
  // A read-only command is refused whatever the skip setting says, and without asking for a grant.
  // For other commands, "y" skips the question just as "Y" would, and the table is asked for in
  // upper case, without the doubled blank or the parenthesis that follows its name. EXECUTE on a
  // writable command asks nothing.
  const Case cases[] = {
      {"read-only select", true, u"N", u"SELECT * FROM BUG", "", S_OK, {}, {}},
      {"read-only delete", true, u"N", u"DELETE FROM BUG WHERE BG_BUG_ID = 1", "", ProductError(1300), {}, {}},
      {"read-only insert without INTO", true, u"N", u"INSERT BUG VALUES (1)", "", ProductError(1002), {}, {}},
      {"read-only update despite the skip setting", true, u"Y", u"UPDATE BUG SET BG_STATUS = 'x'", "",
       ProductError(1300), {}, {}},
      {"read-only other statement", true, u"N", u"EXECUTE proc", "", ProductError(1300), {}, {}},
      {"update with the skip setting", false, u"y", u"UPDATE BUG SET BG_STATUS = 'x'", "", S_OK, {}, {}},
      {"update asks its grant", false, u"N", u"update  bug set BG_STATUS = 'x'", "", S_OK, {"CheckCanModifyItem"},
       {u"BUG"}},
      {"insert asks its grant", false, u"N", u"insert into bug(BG_BUG_ID) values (1)", "", S_OK,
       {"CheckCanAddItem"}, {u"BUG"}},
      {"refused delete", false, u"N", u"DELETE FROM  BUG", "CheckCanRemoveItem", ProductError(1421),
       {"CheckCanRemoveItem"}, {u"BUG"}},
      {"other statement", false, u"N", u"EXECUTE proc", "", S_OK, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServeRunQuery(Bugs());
    // The setting arrives with the login answer, so each case needs a login and a project of its
    // own.
    Open(c.skipUpdate);
    FakeCustomization& customization = *maker->customization;
    // Cleared after Open, so that only what the statement itself asks is compared.
    customization.calls.clear();
    customization.grantTables.clear();
    customization.failing = c.failing;
    customization.failOn = ProductError(1421);
    sent.clear();
    CComPtr<ICommand2> command = NewCommand(c.readOnly);
    const Outcome outcome = Run(command.get(), c.text);
    EXPECT_EQ(outcome.hr, c.result);
    if (outcome.hr == ProductError(1300)) {
      EXPECT_NE(outcome.description.find(kReadOnlyText), std::u16string::npos);
    }
    if (outcome.hr == ProductError(1002)) {
      EXPECT_EQ(outcome.description, u"Unsupported SQL query.");
    }
    // A refusal must come before the server is called, so the refused cases leave nothing in
    // `sent`.
    EXPECT_EQ(sent.size(), SUCCEEDED(c.result) ? 1u : 0u);
    std::vector<std::string> asked;
    for (const std::string& call : customization.calls)
      if (call.rfind("CheckCan", 0) == 0) asked.push_back(call);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(customization.grantTables, c.tables);
  }
}

TEST_F(Commands, AChangeWithoutTheProjectsPermissionsFails) {
  // Set before Open, so that services made while the project opens fail as well. The project still
  // opens, but a change must then fail rather than run without its permission question.
  maker->createResult = E_FAIL;
  Open();
  ServeRunQuery(Bugs());
  const Outcome outcome = Run(NewCommand().get(), u"DELETE FROM BUG");
  EXPECT_EQ(outcome.hr, ProductError(5010));
  EXPECT_EQ(outcome.description, u"Invalid project data pointer.");
  EXPECT_TRUE(sent.empty());
}

TEST_F(Commands, TheRecordSetOfAnAnswer) {
  Open();
  ServeRunQuery(Bugs(), 0);
  CComPtr<ICommand2> command = NewCommand();
  CComPtr<IRecordset> rsHolder;
  // CComPtr overloads the & operator to give the address of the raw pointer; std::addressof is
  // needed to pass the smart pointer itself.
  ASSERT_EQ(Run(command.get(), u"SELECT * FROM BUG", std::addressof(rsHolder)).hr, S_OK);
  // The steps below build on each other: each starts at the row where the one before left the
  // cursor, so they cannot be reordered freely.
  IRecordset* rs = rsHolder.get();
  ASSERT_TRUE(rs);

  LONG number = 0;
  ASSERT_EQ(rs->get_ColCount(&number), S_OK);
  EXPECT_EQ(number, 3);
  ASSERT_EQ(rs->get_RecordCount(&number), S_OK);
  EXPECT_EQ(number, 3);
  // Two columns of one name: the later one answers, in any letter case.
  ASSERT_EQ(rs->get_ColIndex(Arg(u"BG_Summary"), &number), S_OK);
  EXPECT_EQ(number, 2);
  ASSERT_EQ(rs->get_ColSize(1, &number), S_OK);
  EXPECT_EQ(number, 255);
  // Columns count from 0, so with three of them 3 is the first number outside. The failure also
  // sets the output to -1, over the 255 left there before.
  const Outcome outside = Took(rs->get_ColType(3, &number));
  EXPECT_EQ(outside.hr, ProductError(1240));
  EXPECT_EQ(outside.description, u"Column number is out of range.");
  EXPECT_EQ(number, -1);
  EXPECT_EQ(Took(rs->get_ColSize(-1, &number)).hr, ProductError(1240));
  const Outcome unknown = Took(rs->get_ColIndex(Arg(u"NOPE"), &number));
  EXPECT_EQ(unknown.hr, ProductError(1240));
  EXPECT_EQ(unknown.description, u"Column is not found.");
  EXPECT_EQ(number, -1);

  Var field;
  ASSERT_EQ(rs->get_FieldValue(Var(u"bg_bug_id"), field.Out()), S_OK);
  EXPECT_EQ(field.Text(), u"1");
  // By name the later of the two like-named columns answers with "one"; the earlier one can be
  // reached only by its number, which gives "first".
  ASSERT_EQ(rs->get_FieldValue(Var(u"BG_SUMMARY"), field.Out()), S_OK);
  EXPECT_EQ(field.Text(), u"one");
  ASSERT_EQ(rs->get_FieldValue(Var(LONG{1}), field.Out()), S_OK);
  EXPECT_EQ(field.Text(), u"first");
  // Not a column: nothing, as for an empty value.
  EXPECT_EQ(rs->get_FieldValue(Var(u"NOPE"), field.Out()), S_FALSE);
  EXPECT_EQ(field.Get().vt, VT_EMPTY);

  // Prev at the first row stays; Next, then Position 0.
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(rs->Prev(), S_OK);
  ASSERT_EQ(rs->get_BOR(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(rs->Next(), S_OK);
  ASSERT_EQ(rs->get_FieldValue(Var(LONG{1}), field.Out()), S_FALSE);  // an empty value
  EXPECT_EQ(field.Get().vt, VT_EMPTY);
  // The cursor is on the second row, whose empty summary is replaced; the copy made further down
  // must show this text.
  ASSERT_EQ(rs->put_FieldValue(Var(LONG{1}), Var(u"changed")), S_OK);
  ASSERT_EQ(rs->put_Position(0), S_OK);
  ASSERT_EQ(rs->get_Position(&number), S_OK);
  EXPECT_EQ(number, 0);
  // A negative position is no error, and the cursor is at 0 afterwards.
  ASSERT_EQ(rs->put_Position(-1), S_OK);
  ASSERT_EQ(rs->get_Position(&number), S_OK);
  EXPECT_EQ(number, 0);
  ASSERT_EQ(rs->Last(), S_OK);
  ASSERT_EQ(rs->get_FieldValue(Var(u"BG_BUG_ID"), field.Out()), S_OK);
  EXPECT_EQ(field.Text(), u"3");
  // One step past the last row is a valid place: the position equals the count, 3, and EOR is
  // true.
  ASSERT_EQ(rs->Next(), S_OK);
  ASSERT_EQ(rs->get_EOR(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(rs->get_Position(&number), S_OK);
  EXPECT_EQ(number, 3);
  // With no row under the cursor a read is an error, unlike the S_FALSE of an unknown column on a
  // valid row.
  EXPECT_EQ(Took(rs->get_FieldValue(Var(LONG{0}), field.Out())).hr, ProductError(1240));
  // A further Next succeeds but does not move on, so the position never exceeds the count here.
  ASSERT_EQ(rs->Next(), S_OK);
  ASSERT_EQ(rs->get_Position(&number), S_OK);
  EXPECT_EQ(number, 3);

  // The change stayed in memory, and a copy carries it.
  ASSERT_EQ(rs->put_CacheSize(9), S_OK);
  CComPtr<IDispatch> copied;
  ASSERT_EQ(rs->Clone(&copied), S_OK);
  CComPtr<IRecordset> clone = AsRecordset(copied.get());
  ASSERT_TRUE(clone);
  ASSERT_EQ(clone->get_CacheSize(&number), S_OK);
  EXPECT_EQ(number, 9);
  // The source stands past its end at 3, yet one Next brings the copy to the second row, so a copy
  // starts at the first row.
  ASSERT_EQ(clone->Next(), S_OK);
  ASSERT_EQ(clone->get_FieldValue(Var(LONG{1}), field.Out()), S_OK);
  EXPECT_EQ(field.Text(), u"changed");
  EXPECT_EQ(sent.size(), 1u);

  // Ranges 1 and 2 send nothing; any other runs the statement again.
  ASSERT_EQ(rs->Refresh(1, 0, 0), S_OK);
  ASSERT_EQ(rs->Refresh(2, 0, 0), S_OK);
  EXPECT_EQ(sent.size(), 1u);
  // Sends the same statement again. The cursor was at 3 and the next read gives "first", which
  // only the first row holds, so the refresh also puts it back to the start.
  ASSERT_EQ(rs->Refresh(0, 0, 0), S_OK);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].sql, u"SELECT * FROM BUG");
  ASSERT_EQ(rs->get_FieldValue(Var(LONG{1}), field.Out()), S_OK);
  EXPECT_EQ(field.Text(), u"first");
}

// A row the server ended before its last columns reads them as empty; a
// value put there is kept where it is read, by name or by number, also in
// a copy of the record set.
TEST_F(Commands, AValuePutPastTheEndOfAShortRowIsKept) {
  Open();
  // The row brings one value for three columns.
  ServeRunQuery({{{u"BG_BUG_ID", 3, 4}, {u"BG_STATUS", 8, 20}, {u"BG_SUMMARY", 8, 255}}, {{u"1"}}});
  CComPtr<IRecordset> rsHolder;
  // The command is a temporary that is released when this statement ends, so the record set has to
  // work without the test holding its command.
  ASSERT_EQ(Run(NewCommand().get(), u"SELECT * FROM BUG", std::addressof(rsHolder)).hr, S_OK);
  IRecordset* rs = rsHolder.get();
  ASSERT_TRUE(rs);
  Var field;
  ASSERT_EQ(rs->get_FieldValue(Var(u"BG_SUMMARY"), field.Out()), S_FALSE);
  // The last column is written before the middle one, so the row has to grow over a gap. Filling
  // the gap afterwards must not shift "late" out of column 2 or touch the ID in column 0.
  ASSERT_EQ(rs->put_FieldValue(Var(u"BG_SUMMARY"), Var(u"late")), S_OK);
  ASSERT_EQ(rs->put_FieldValue(Var(LONG{1}), Var(u"Open")), S_OK);
  ASSERT_EQ(rs->get_FieldValue(Var(LONG{2}), field.Out()), S_OK);
  EXPECT_EQ(field.Text(), u"late");
  ASSERT_EQ(rs->get_FieldValue(Var(u"BG_STATUS"), field.Out()), S_OK);
  EXPECT_EQ(field.Text(), u"Open");
  ASSERT_EQ(rs->get_FieldValue(Var(u"BG_BUG_ID"), field.Out()), S_OK);
  EXPECT_EQ(field.Text(), u"1");
  CComPtr<IDispatch> copied;
  ASSERT_EQ(rs->Clone(&copied), S_OK);
  CComPtr<IRecordset> clone = AsRecordset(copied.get());
  ASSERT_TRUE(clone);
  ASSERT_EQ(clone->get_FieldValue(Var(u"BG_SUMMARY"), field.Out()), S_OK);
  EXPECT_EQ(field.Text(), u"late");
}

TEST_F(Commands, AnAnswerWithoutRows) {
  Open();
  ServeRunQuery({{{u"BG_BUG_ID", 3, 4}}, {}});
  CComPtr<IRecordset> rsHolder;
  ASSERT_EQ(Run(NewCommand().get(), u"SELECT BG_BUG_ID FROM BUG", std::addressof(rsHolder)).hr, S_OK);
  IRecordset* rs = rsHolder.get();
  ASSERT_TRUE(rs);
  VARIANT_BOOL bor = VARIANT_FALSE, eor = VARIANT_FALSE;
  LONG count = -1;
  ASSERT_EQ(rs->get_BOR(&bor), S_OK);
  ASSERT_EQ(rs->get_EOR(&eor), S_OK);
  ASSERT_EQ(rs->get_RecordCount(&count), S_OK);
  // With no rows the cursor is before the first and past the last at once, so a loop that runs
  // until EOR does not start.
  EXPECT_EQ(bor, VARIANT_TRUE);
  EXPECT_EQ(eor, VARIANT_TRUE);
  EXPECT_EQ(count, 0);
  Var field;
  // The column exists, but without a row the read fails with the same code and text as an unknown
  // name would.
  const Outcome outcome = Took(rs->get_FieldValue(Var(u"BG_BUG_ID"), field.Out()));
  EXPECT_EQ(outcome.hr, ProductError(1240));
  EXPECT_EQ(outcome.description, u"Column is not found.");
  // Last has no row to go to and still succeeds; writing, like reading, fails afterwards.
  ASSERT_EQ(rs->Last(), S_OK);
  ASSERT_EQ(rs->put_FieldValue(Var(LONG{0}), Var(u"x")), ProductError(1240));
}

TEST_F(Commands, AffectedRowsAndFailuresOfTheServer) {
  Open();
  // The answer has neither columns nor rows, only a count of 17 affected rows.
  ServeRunQuery({}, 17);
  CComPtr<ICommand2> command = NewCommand();
  ASSERT_EQ(Run(command.get(), u"UPDATE BUG SET BG_STATUS = 'Closed'").hr, S_OK);
  LONG affected = 0;
  ASSERT_EQ(command->get_AffectedRows(&affected), S_OK);
  EXPECT_EQ(affected, 17);

  QV_FAKE_SERVER_ON(fake, RunQuery, [](BSTR, LONG, LONG, BSTR, LONG*, LONG*, BSTR*, BSTR*) {
    SetErrorInfo(0, nullptr);
    return ProductError(1002);
  });
  CComPtr<IDispatch> made;
  command->put_CommandText(Arg(u"SELECT * FROM NOWHERE"));
  EXPECT_EQ(Took(command->Execute(&made)).hr, ProductError(1002));
  EXPECT_FALSE(made);
  ASSERT_EQ(command->get_AffectedRows(&affected), S_OK);
  // The count is taken over only from a successful run, so after the failure the 17 of the update
  // is still there.
  EXPECT_EQ(affected, 17);
  EXPECT_EQ(command->Execute(nullptr), E_POINTER);
}

TEST_F(Commands, IndexFieldsNarrowASelect) {
  Open();
  ServeRunQuery(Bugs());
  CComPtr<ICommand2> command = NewCommand();
  // The property stays set for both runs. In the SELECT the star gives way to BG_BUG_ID and the
  // WHERE part is kept, while the DELETE goes out as written.
  ASSERT_EQ(command->put_IndexFields(Arg(u"BG_BUG_ID")), S_OK);
  ASSERT_EQ(Run(command.get(), u"SELECT * FROM BUG WHERE BG_STATUS = 'Open'").hr, S_OK);
  ASSERT_EQ(Run(command.get(), u"DELETE FROM BUG").hr, S_OK);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].sql, u"SELECT BG_BUG_ID FROM BUG WHERE BG_STATUS = 'Open'");
  EXPECT_EQ(sent[1].sql, u"DELETE FROM BUG");
}

TEST_F(Commands, TheConnectionsCreatorsHandOutTheRealObjects) {
  Open();
  ServeRunQuery(Bugs());
  // Fills the creator table that CreateConnectionObject looks names up in, so it has to come
  // before the first creation.
  InstallCommandCreators();
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "read and write");
    CConnectionObjectArgs args{link, nullptr, {}};
    args.readOnly = readOnly;
    CComPtr<IDispatch> made;
    ASSERT_EQ(CreateConnectionObject(u"CCommand", args, &made), S_OK);
    CComPtr<ICommand2> command;
    ASSERT_EQ(made->QueryInterface(IID_ICommand2, reinterpret_cast<void**>(&command)), S_OK);
    // EXECUTE tells the two kinds apart: a read-only command refuses it with 1300, a writable one
    // runs it. This shows that the flag in the arguments reached the command.
    EXPECT_EQ(Run(command.get(), u"EXECUTE proc").hr, readOnly ? ProductError(1300) : S_OK);
  }
  CComPtr<IDispatch> manager;
  ASSERT_EQ(CreateConnectionObject(u"CDBManager", CConnectionObjectArgs{link, nullptr, {}}, &manager), S_OK);
  CComPtr<IDBManager> face;
  EXPECT_EQ(manager->QueryInterface(IID_IDBManager, reinterpret_cast<void**>(&face)), S_OK);
  // The registrations outlast this test's objects, so both names get an empty creator again for
  // tests that run later in the same process.
  RegisterConnectionObjectCreator(u"CCommand", {});
  RegisterConnectionObjectCreator(u"CDBManager", {});
}

}  // namespace
}  // namespace qv::testing
