// The command objects as a program meets them: handed out by QvConnection
// of the loaded library, sending RunQuery, GetQueryResultByStream and
// CancelRequest to the loopback gateway.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/idl/command.h"
#include "platform/automation/variant.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/progid.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/client/support/variant_args.h"
#include "tests/gateway/query/query_answers.h"

namespace qv::testing {
namespace {

using gateway::Answer;
using gateway::GatewayRequest;
using gateway::QueryTable;

// Bounds the polling loop in the cancel test, which would otherwise spin forever if the worker
// kept its reference.
constexpr auto kHangLimit = std::chrono::seconds(30);

const QueryTable kBugs{{{u"BG_BUG_ID", 3, 4}, {u"BG_SUMMARY", 8, 255}}, {{u"7", u"Crash on save"}, {u"9", u""}}};

class CommandGateway : public ConnectionSession {
 protected:
  // The handlers must stand before Command() opens the session. A test that needs another login or
  // project answer replaces the handler before it calls Command().
  CommandGateway() {
    // The site lets every user have the command; the user is of group 0.
    gateway_.Handle(u"Login", [](const GatewayRequest&) -> gateway::Reply {
      return Answer()
          .Text(u"{USER_NAME: alice, QvParams: \"{PARAM_NAME: DISABLE_COMMAND_INTERFACE, PARAM_VALUE: N}\"}")
          .Int(5)
          .Text(u"t")
          .Int(60000)
          .Int(3600000);
    });
    gateway_.Handle(u"ConnectProject", [](const GatewayRequest&) -> gateway::Reply {
      return Answer().Text(u"{PROJECT_SESSION_ID: 3, DBName: db, User: \"{Group: 8}\", SESSION: \"{DBName: db}\"}").Int(3);
    });
    // RunQuery goes through script_, so script_.Requests() shows what Execute sent. Tests of
    // ExecuteQuery serve GetQueryResultByStream themselves and read it back with CallsOf.
    gateway_.Handle(u"RunQuery", [this](const GatewayRequest& r) -> gateway::Reply { return script_.Handle(*r.call); });
  }

  // Gives null when the session does not open or the object lacks the interface, so callers assert
  // the result before use. Each call replaces the session held in connection_.
  CComPtr<ICommand2> Command() {
    connection_ = Opened();
    if (!connection_) return nullptr;
    CComPtr<IDispatch> made;
    EXPECT_EQ(connection_->get_Command(&made), S_OK);
    CComPtr<ICommand2> command;
    if (made) made->QueryInterface(IID_ICommand2, reinterpret_cast<void**>(&command));
    return command;
  }

  // Gives -1 for a null recordset, a failed read or a count that is not VT_I4, so such a failure
  // cannot pass for a real count.
  static LONG RecordCount(IDispatch* recordset) {
    VARIANT count;
    VariantInit(&count);
    // Late bound, as a script reads it.
    if (!recordset || FAILED(qv::com::GetProperty(recordset, u"RecordCount", &count)) || count.vt != VT_I4) return -1;
    return count.lVal;
  }

  gateway::QueryScript script_;
  // Kept in the fixture so that the session outlives Command() and a test can disconnect it.
  CComPtr<IQvConnection13> connection_;
};

TEST_F(CommandGateway, ExecuteRunsAStatementWithItsParameters) {
  const std::u16string text = u"SELECT BG_BUG_ID, BG_SUMMARY FROM BUG WHERE BG_SUMMARY <> '?' AND BG_BUG_ID > ?";
  script_.Answer(text, kBugs);
  CComPtr<ICommand2> command = Command();
  ASSERT_TRUE(command);
  ASSERT_EQ(command->put_CommandText(Bstr(text)), S_OK);

  // One quoted and one bare question mark: one parameter.
  CComPtr<IDispatch> made;
  const Failure refused = Took(command->Execute(&made));
  EXPECT_EQ(refused.hr, ProductError(1200));
  EXPECT_EQ(refused.description, u"Wrong number of parameters");
  // Parameters are counted before anything is sent, so the refusal leaves no request behind.
  EXPECT_TRUE(script_.Requests().empty());

  // The refused Execute left the text in place: one added parameter is enough for the same command
  // to run.
  ASSERT_EQ(command->AddParam(Bstr(u"ID"), NumberArg(5)), S_OK);
  ASSERT_EQ(command->Execute(&made), S_OK);
  EXPECT_EQ(RecordCount(made.get()), 2);
  CComPtr<IRecordset> rs;
  ASSERT_EQ(made->QueryInterface(IID_IRecordset, reinterpret_cast<void**>(&rs)), S_OK);
  VARIANT value;
  VariantInit(&value);
  // Next moves from the first record to the second, id 9. Key 1, counted from zero, is its
  // summary, which is empty, and an empty value is reported with S_FALSE.
  ASSERT_EQ(rs->Next(), S_OK);
  VARIANT key = NumberArg(1);
  EXPECT_EQ(rs->get_FieldValue(key, &value), S_FALSE);

  const std::vector<gateway::QueryScript::Seen> seen = script_.Requests();
  ASSERT_EQ(seen.size(), 1u);
  // The statement travels with its question marks untouched; the parameters go beside it.
  EXPECT_EQ(seen[0].statement, text);
  EXPECT_EQ(seen[0].maxRecords, -1);
  EXPECT_NE(seen[0].params.find(u"ID"), std::u16string::npos);

  // A statement the server refuses fails with the server's error.
  ASSERT_EQ(command->put_CommandText(Bstr(u"SELECT * FROM NOWHERE WHERE X = ?")), S_OK);
  // Cleared so that the check after the failure cannot see the recordset of the first run.
  made = nullptr;
  const Failure failure = Took(command->Execute(&made));
  EXPECT_EQ(failure.hr, ProductError(1002));
  EXPECT_EQ(failure.description, u"Unknown statement");
  EXPECT_FALSE(made);
}

TEST_F(CommandGateway, ExecuteQueryReadsTheResultFileTheServerSends) {
  CComPtr<ICommand2> command = Command();
  ASSERT_TRUE(command);
  ASSERT_EQ(command->put_CommandText(Bstr(u"SELECT * FROM BUG")), S_OK);
  // The 2 given here is the number that must come back through truncation; it is separate from the
  // record count, which happens to be 2 as well.
  gateway_.Serve(u"GetQueryResultByStream", gateway::Reply(gateway::QueryResultFile(kBugs, 2)));
  INT truncation = 0;
  CComPtr<IDispatch> made;
  // VARIANT_TRUE makes the call wait, so the recordset and truncation are ready on return. The
  // cancel test passes VARIANT_FALSE and gets control back while the query still runs.
  ASSERT_EQ(command->ExecuteQuery(100, &truncation, VARIANT_TRUE, &made), S_OK);
  EXPECT_EQ(RecordCount(made.get()), 2);
  EXPECT_EQ(truncation, 2);
  const std::vector<gateway::Call> calls = CallsOf(u"GetQueryResultByStream");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ItemOf(calls[0].TextInput(0), u"QUERY"), u"SELECT * FROM BUG");
  EXPECT_EQ(ItemOf(calls[0].TextInput(0), u"LIMIT"), u"100");

  // The error comes inside a result file that is delivered normally, so the command has to read
  // the file to find the code 1130 and its message.
  gateway_.Serve(u"GetQueryResultByStream",
                 gateway::Reply(gateway::QueryResultFileOfText(R"({ERROR_MSG:"Query too long",ERROR_CODE:1130})")));
  made = nullptr;
  const Failure failure = Took(command->ExecuteQuery(100, &truncation, VARIANT_TRUE, &made));
  EXPECT_EQ(failure.hr, ProductError(1130));
  EXPECT_EQ(failure.description, u"Query too long");
  EXPECT_FALSE(made);
}

TEST_F(CommandGateway, CancelStopsTheRunningQuery) {
  CComPtr<ICommand2> command = Command();
  ASSERT_TRUE(command);
  // With nothing running, Cancel reports S_FALSE, which is not a failure.
  EXPECT_EQ(command->Cancel(), S_FALSE);
  ASSERT_EQ(command->put_CommandText(Bstr(u"SELECT * FROM BUG")), S_OK);
  gateway::Exchange held = gateway::QueryResultFile(kBugs, 2);
  // The gateway holds its reply back until OpenGate, so the query cannot finish by itself before
  // Cancel is called.
  held.gateBeforeHeaders = "query";
  gateway_.Serve(u"GetQueryResultByStream", gateway::Reply(held));
  INT truncation = 0;
  CComPtr<IDispatch> made;
  ASSERT_EQ(command->ExecuteQuery(100, &truncation, VARIANT_FALSE, &made), S_OK);
  // Without this wait Cancel could run before the worker's request had reached the gateway, and
  // the test would not cover a query in flight.
  ASSERT_TRUE(gateway_.AwaitGateReached("query"));

  ASSERT_EQ(command->Cancel(), S_OK);
  VARIANT_BOOL finished = VARIANT_FALSE;
  // The gate is still closed here: a cancelled action counts as finished without waiting for the
  // server, with no recordset and a truncation of -1.
  ASSERT_EQ(command->IsActionFinished(&made, &truncation, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_TRUE);
  EXPECT_FALSE(made);
  EXPECT_EQ(truncation, -1);
  gateway_.OpenGate("query");
  // The worker lets go of the command once its cancelled request is over.
  const auto limit = std::chrono::steady_clock::now() + kHangLimit;
  for (;;) {
    // Release returns the references that remain, so an AddRef and Release pair reads the count.
    // One means that only this test's pointer is left.
    command->AddRef();
    if (command->Release() == 1 || std::chrono::steady_clock::now() > limit) break;
    std::this_thread::yield();
  }
  // The loop also ends on the time limit, so the count is read once more to turn a timeout into a
  // failure.
  command->AddRef();
  EXPECT_EQ(command->Release(), 1u);
}

TEST_F(CommandGateway, TheAdministratorPasswordIsNeverHandedBack) {
  connection_ = Opened();
  ASSERT_TRUE(connection_);
  gateway_.Serve(u"ConnectAsAdmin", Answer());
  gateway_.Serve(u"ChangeAdminPassword", Answer());
  gateway_.Serve(u"CreateDatabase", Answer());
  CComPtr<IDispatch> made;
  ASSERT_EQ(connection_->get_DBManager(&made), S_OK);
  CComPtr<IDBManager> manager;
  ASSERT_EQ(made->QueryInterface(IID_IDBManager, reinterpret_cast<void**>(&manager)), S_OK);

  Bstr password;
  // Before a password is set the getter succeeds with an empty text; afterwards the text is not
  // empty but holds no part of the password.
  ASSERT_EQ(manager->get_AdminUserPassword(password.Out()), S_OK);
  EXPECT_EQ(password.Text(), u"");
  ASSERT_EQ(manager->put_AdminUserName(Bstr(u"admin")), S_OK);
  // The same setter makes two different calls: the first password connects as administrator, and a
  // later one is sent as a change.
  ASSERT_EQ(manager->put_AdminUserPassword(Bstr(u"S3cret-1")), S_OK);
  ASSERT_EQ(manager->put_AdminUserPassword(Bstr(u"S3cret-2")), S_OK);
  ASSERT_EQ(manager->get_AdminUserPassword(password.Out()), S_OK);
  EXPECT_FALSE(password.Text().empty());
  EXPECT_EQ(password.Text().find(u"S3cret"), std::u16string::npos);
  ASSERT_EQ(manager->CreateDatabase(1, Bstr(u"newdb"), Bstr(u"conn")), S_OK);

  const std::vector<gateway::Call> connects = CallsOf(u"ConnectAsAdmin");
  const std::vector<gateway::Call> changes = CallsOf(u"ChangeAdminPassword");
  const std::vector<gateway::Call> creations = CallsOf(u"CreateDatabase");
  ASSERT_EQ(connects.size(), 1u);
  ASSERT_EQ(changes.size(), 1u);
  ASSERT_EQ(creations.size(), 1u);
  EXPECT_EQ(connects[0].TextInput(0), u"S3cret-1");
  EXPECT_EQ(changes[0].TextInput(0), u"S3cret-2");
  // Inputs are counted from zero: the fifth and sixth carry the administrator's name and the
  // password set last, not the one that connected.
  EXPECT_EQ(creations[0].TextInput(4), u"admin");
  EXPECT_EQ(creations[0].TextInput(5), u"S3cret-2");

  // A refused password leaves the stored one.
  gateway_.Serve(u"ChangeAdminPassword", Answer::Error(static_cast<long long>(ProductError(1300)), u"refused"));
  EXPECT_EQ(Took(manager->put_AdminUserPassword(Bstr(u"S3cret-3"))).hr, ProductError(1300));
  ASSERT_EQ(manager->CreateDatabase(1, Bstr(u"other"), Bstr(u"conn")), S_OK);
  // The last call is the creation made after the refusal, so it shows which password the manager
  // still holds.
  EXPECT_EQ(CallsOf(u"CreateDatabase").back().TextInput(5), u"S3cret-2");
}

TEST_F(CommandGateway, TheRecordObjectIsMadeByItsProgramIdentifier) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QvClient80.ComFrec", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_ComFrec);
  CComPtr<IDispatch> frec;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&frec)),
            S_OK);
  // A script's reading loop, late bound.
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"{A:1}{A:2}");
  VARIANT none;
  VariantInit(&none);
  ASSERT_EQ(qv::com::CallMethod(frec.get(), u"Open", {&text, 1}, &none), S_OK);
  // The test frees its own string before the reading loop, so the loop must not depend on it.
  VariantClear(&text);
  std::vector<bool> reads;
  // ReadRecord is read as a property yet moves on each time. With two records the third read gives
  // false, which is what ends a script's loop.
  for (int i = 0; i < 3; ++i) {
    VARIANT read;
    VariantInit(&read);
    ASSERT_EQ(qv::com::GetProperty(frec.get(), u"ReadRecord", &read), S_OK);
    reads.push_back(read.vt == VT_BOOL && read.boolVal != VARIANT_FALSE);
  }
  EXPECT_EQ(reads, (std::vector<bool>{true, true, false}));
}

// What a statement may do is the project's to say: the sample project's
// tables let group 3 change defects but neither add nor delete them, and
// let group 0 delete them. A refused statement never reaches the server.
TEST_F(CommandGateway, StatementsNeedTheirTablesRights) {
  struct Case {
    // A hexadecimal digit whose highest bit is group 0: 8 is binary 1000, group 0, and 1 is 0001,
    // group 3.
    const char16_t* groups;
    const char16_t* text;
    HRESULT expected;  // S_OK: sent
  };
  // INSERT without INTO names no table that InsertTable can find, so it fails as unsupported with
  // 1002 and not with the missing right to add, 1421.
  const Case cases[] = {
      {u"1", u"INSERT INTO BUG (BG_SUMMARY) VALUES ('x')", ProductError(1421)},
      {u"1", u"DELETE FROM BUG WHERE BG_BUG_ID = 7", ProductError(1422)},
      {u"1", u"INSERT BUG VALUES (1)", ProductError(1002)},
      {u"1", u"UPDATE BUG SET BG_SUMMARY = 'x'", S_OK},
      {u"8", u"DELETE FROM BUG WHERE BG_BUG_ID = 7", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    const std::u16string groups = c.groups;
    // The groups arrive with the project connection, so the handler is replaced before Command()
    // connects. It captures a copy because it stays registered after this pass's string is gone.
    gateway_.Handle(u"ConnectProject", [groups](const GatewayRequest&) -> gateway::Reply {
      return Answer()
          .Text(u"{PROJECT_SESSION_ID: 3, DBName: db, User: \"{Group: " + groups + u"}\", SESSION: \"{DBName: db}\"}")
          .Int(3);
    });
    // Refused statements get an answer too, so a missing check would show up as S_OK with one
    // request, not as a statement unknown to the script.
    script_.Answer(c.text, QueryTable{{}, {}}, 1);
    // The script keeps the requests of earlier passes, so only the difference belongs to this
    // case.
    const std::size_t before = script_.Requests().size();
    CComPtr<ICommand2> command = Command();
    ASSERT_TRUE(command);
    ASSERT_EQ(command->put_CommandText(Bstr(c.text)), S_OK);
    CComPtr<IDispatch> made;
    const Failure outcome = Took(command->Execute(&made));
    EXPECT_EQ(outcome.hr, c.expected) << qv::text::Utf16ToUtf8(outcome.description);
    EXPECT_EQ(script_.Requests().size() - before, c.expected == S_OK ? 1u : 0u);
    ASSERT_EQ(connection_->Disconnect(), S_OK);
  }
}

// The site makes the command read-only for the sample project's "Viewer"
// group, alice's: a change is refused before the server sees it, with the
// project's permissions loaded from the gateway, and a query still runs.
TEST_F(CommandGateway, AReadOnlyCommandRefusesChangesBeforeTheServerSeesThem) {
  // Replaces the fixture's login answer, and must do so before Command() logs in.
  gateway_.Handle(u"Login", [](const GatewayRequest&) -> gateway::Reply {
    return Answer()
        .Text(u"{USER_NAME: alice, QvParams: \"{PARAM_NAME: DISABLE_COMMAND_INTERFACE, PARAM_VALUE: ReadOnly}"
              u"{PARAM_NAME: COMMAND_INTERFACE_READ_ONLY_GROUPS, PARAM_VALUE: Viewer}\"}")
        .Int(5)
        .Text(u"t")
        .Int(60000)
        .Int(3600000);
  });
  struct Case {
    const char16_t* text;
    HRESULT expected;  // S_OK: sent
    const char16_t* description;
  };
  // The INSERT without INTO keeps its own error, 1002, even under a read-only command; the other
  // two changes get the permission error.
  const Case cases[] = {
      {u"DELETE FROM BUG WHERE BG_BUG_ID = 7", ProductError(1300), u"required permissions to create the Command object"},
      {u"INSERT BUG VALUES (1)", ProductError(1002), u"Unsupported SQL query."},
      {u"UPDATE BUG SET BG_SUMMARY = 'x'", ProductError(1300), u"required permissions to create the Command object"},
      {u"SELECT BG_BUG_ID, BG_SUMMARY FROM BUG", S_OK, u""},
  };
  script_.Answer(u"SELECT BG_BUG_ID, BG_SUMMARY FROM BUG", kBugs);
  // One command serves all the cases, so the final SELECT also shows that earlier refusals do not
  // spoil the object.
  CComPtr<ICommand2> command = Command();
  ASSERT_TRUE(command);
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.text));
    const std::size_t before = script_.Requests().size();
    ASSERT_EQ(command->put_CommandText(Bstr(c.text)), S_OK);
    CComPtr<IDispatch> made;
    const Failure outcome = Took(command->Execute(&made));
    EXPECT_EQ(outcome.hr, c.expected) << qv::text::Utf16ToUtf8(outcome.description);
    EXPECT_NE(outcome.description.find(c.description), std::u16string::npos)
        << qv::text::Utf16ToUtf8(outcome.description);
    EXPECT_EQ(script_.Requests().size() - before, c.expected == S_OK ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qv::testing
