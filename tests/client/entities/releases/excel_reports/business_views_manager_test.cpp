// The Excel reports over business views: the request each member sends,
// what it reads of the answer, the files it downloads (kept for the
// caller, removed when not handed out) and its failures.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "platform/text/utf.h"
#include "tests/client/entities/releases/excel_reports/excel_fixture.h"

namespace qv::testing {
namespace {

using Entry = std::pair<std::u16string, std::u16string>;
using Manager2 = IBusinessViewsExcelReportManager2;

// Stands in for the server on the plain and the download call. A test sets reply, result and
// message before calling a member and reads seen afterwards; both handlers note the call first, so
// failed calls are recorded too.
class BusinessViews : public ExcelFixture {
 protected:
  struct Seen {
    std::u16string operation;
    std::u16string request;
    std::string path;  // downloads only
  };

  // The handlers capture this and read the fields at the time of each call, so a test can change
  // the answer between calls without installing them again.
  BusinessViews() {
    QV_FAKE_SERVER_ON(fake, GenericFRecCall, [this](BSTR operation, BSTR request, BSTR* answer) {
      seen.push_back({Text(operation), Text(request), {}});
      return Reply(answer);
    });
    QV_FAKE_SERVER_ON(fake, GenericStreamDownloadCall, [this](BSTR operation, BSTR request, BSTR file, BSTR* answer) {
      // The client chooses the target path and the server fills it. Recording it here lets a test
      // look for the file even when the caller is given no path.
      const std::string path = text::Utf16ToUtf8(Text(file));
      seen.push_back({Text(operation), Text(request), path});
      // A failing call writes nothing. On success the temporary stream closes with this statement,
      // so the file is complete before the answer returns.
      if (SUCCEEDED(result)) std::ofstream(path, std::ios::binary | std::ios::trunc) << "<rows/>";
      return Reply(answer);
    });
  }

  HRESULT Reply(BSTR* answer) {
    // Clears the thread's error first, so a message left by an earlier call can't be taken for
    // this one's.
    SetErrorInfo(0, nullptr);
    if (FAILED(result)) {
      // A failure without a message leaves no error description behind, and in either case the
      // answer string is not set.
      if (!message.empty()) Global::MakeError(result, message.c_str(), GUID_NULL, GUID_NULL);
      return result;
    }
    *answer = qv::AllocBstr(reply);
    return S_OK;
  }

  CComPtr<Manager2> Reports() { return Manager<Manager2>(u"CBusinessViewsExcelReportManager"); }

  // The default is an empty record, not empty text: it can be read as a record, which lets the
  // members in the request test succeed without any fields in the answer.
  std::u16string reply = u"{}";
  HRESULT result = S_OK;
  // Used just when result is a failure; with S_OK it is ignored.
  std::u16string message;
  std::vector<Seen> seen;
};

TEST_F(BusinessViews, EachMemberSendsItsRequest) {
  Open();
  CComPtr<Manager2> reports = Reports();
  ASSERT_TRUE(reports);
  const std::u16string dql = u"SELECT Name FROM Defects";
  const std::u16string xml = u"<config/>";
  // The last column is the complete request in its order. A remote member adds PROJECT_UID after
  // the other entries unless it is given the exact text CURRENT_PROJECT_ID; the remote abort sends
  // even that text.
  const struct {
    const char* name;
    std::function<HRESULT(Manager2*)> call;
    std::u16string operation;
    std::vector<Entry> request;
  } cases[] = {
      {"ExecuteDql", [&](Manager2* m) { Arg a, p; return m->ExecuteDql(Arg(dql), 100, a.Out(), p.Out()); },
       u"ExecuteDqlRequest", {{u"DQL", dql}, {u"MAX_ROWS_COUNT", u"100"}}},
      {"StartDqlExecution", [&](Manager2* m) { Arg a; LONG id; return m->StartDqlExecution(Arg(dql), 5, a.Out(), &id); },
       u"StartExecuteDqlRequest", {{u"DQL", dql}, {u"MAX_ROWS_COUNT", u"5"}}},
      {"remote start, the connected project's id",
       [&](Manager2* m) {
         Arg a;
         LONG id;
         // This exact text means the project already connected, so the request is the same as that
         // of the plain StartDqlExecution.
         return m->StartDqlExecutionOnRemoteProject(Arg(dql), 5, Arg(u"CURRENT_PROJECT_ID"), a.Out(), &id);
       },
       u"StartExecuteDqlRequest", {{u"DQL", dql}, {u"MAX_ROWS_COUNT", u"5"}}},
      {"remote start, the id in another case",
       [&](Manager2* m) {
         Arg a;
         LONG id;
         // The comparison minds the case, so the lower-case text is taken for a project's id and
         // sent on.
         return m->StartDqlExecutionOnRemoteProject(Arg(dql), 5, Arg(u"current_project_id"), a.Out(), &id);
       },
       u"StartExecuteDqlRequest", {{u"DQL", dql}, {u"MAX_ROWS_COUNT", u"5"}, {u"PROJECT_UID", u"current_project_id"}}},
      {"ExecuteConfigurationOnRemoteProject",
       [&](Manager2* m) {
         Arg a, p;
         return m->ExecuteConfigurationOnRemoteProject(Arg(xml), Arg(u"ws1"), 7, Arg(u"P2"), a.Out(), p.Out());
       },
       u"ExecuteConfigurationRequest",
       {{u"CONFIGURATION", xml}, {u"WORKSHEET_ID", u"ws1"}, {u"MAX_ROWS_COUNT", u"7"}, {u"PROJECT_UID", u"P2"}}},
      {"StartConfigurationExecution",
       [&](Manager2* m) { Arg a; LONG id; return m->StartConfigurationExecution(Arg(xml), Arg(u"ws1"), 7, a.Out(), &id); },
       u"StartExecuteConfigurationRequest", {{u"CONFIGURATION", xml}, {u"WORKSHEET_ID", u"ws1"}, {u"MAX_ROWS_COUNT", u"7"}}},
      {"TranslateConfigurationToDql",
       [&](Manager2* m) {
         Arg a, d;
         VARIANT_BOOL ok;
         return m->TranslateConfigurationToDql(Arg(xml), Arg(u"ws1"), a.Out(), d.Out(), &ok);
       },
       u"TranslateConfigurationToDqlRequest", {{u"CONFIGURATION", xml}, {u"WORKSHEET_ID", u"ws1"}}},
      {"ValidateDqlOnRemoteProject", [&](Manager2* m) { Arg v; return m->ValidateDqlOnRemoteProject(Arg(dql), Arg(u"P2"), v.Out()); },
       u"ValidateExcelReportDqlRequest", {{u"DQL", dql}, {u"PROJECT_UID", u"P2"}}},
      {"GetConfigurationExecutionMetadata",
       [&](Manager2* m) { Arg a; return m->GetConfigurationExecutionMetadata(Arg(xml), Arg(u"ws1"), Arg(u"CURRENT_PROJECT_ID"), a.Out()); },
       u"GetConfigurationExecutionMetadataRequest", {{u"CONFIGURATION", xml}, {u"WORKSHEET_ID", u"ws1"}}},
      {"GetDqlExecutionMetadata", [&](Manager2* m) { Arg a; return m->GetDqlExecutionMetadata(Arg(dql), Arg(u"P3"), a.Out()); },
       u"GetDqlExecutionMetadataRequest", {{u"DQL", dql}, {u"PROJECT_UID", u"P3"}}},
      {"AbortExcelReportGenerationTask", [&](Manager2* m) { return m->AbortExcelReportGenerationTask(12); },
       u"AbortExcelReportExecution", {{u"TASK_ID", u"12"}}},
      {"remote abort names even the connected project",
       [&](Manager2* m) { return m->AbortRemoteExcelReportGenerationTask(12, Arg(u"CURRENT_PROJECT_ID")); },
       u"AbortExcelReportExecution", {{u"TASK_ID", u"12"}, {u"PROJECT_UID", u"CURRENT_PROJECT_ID"}}},
      {"GetRemoteExecutionTaskDetails", [&](Manager2* m) { Arg d; return m->GetRemoteExecutionTaskDetails(3, Arg(u"P2"), d.Out()); },
       u"GetExcelReportExecutionTaskDetails", {{u"TASK_ID", u"3"}, {u"PROJECT_UID", u"P2"}}},
      {"DeclineDownloadExcelReportResultFile", [&](Manager2* m) { return m->DeclineDownloadExcelReportResultFile(Arg(u"r1.xml")); },
       u"DeclineDownloadExcelReportResultFile", {{u"FILE_NAME", u"r1.xml"}}},
      {"DownloadRemoteExcelReportResultFile",
       [&](Manager2* m) { Arg p; return m->DownloadRemoteExcelReportResultFile(Arg(u"r1.xml"), Arg(u"P2"), p.Out()); },
       u"DownloadResultDataFileRequest", {{u"FILE_NAME", u"r1.xml"}, {u"PROJECT_UID", u"P2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls pile up in seen, so it is emptied for each case to let the size check prove that a
    // member sends one request.
    seen.clear();
    // The answer is the bare {} here, so a missing metadata, task id or details entry must not
    // turn into a failure.
    EXPECT_EQ(c.call(reports.get()), S_OK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].operation, c.operation);
    EXPECT_EQ(Entries(seen[0].request), c.request);
    // Download members leave a real file behind, which the test now has to remove. If the file is
    // already gone, remove returns false without throwing.
    if (!seen[0].path.empty()) std::filesystem::remove(seen[0].path);
  }
}

TEST_F(BusinessViews, AnImmediateRunHandsOutItsFileOnlyWhenTheServerRanIt) {
  Open();
  CComPtr<Manager2> reports = Reports();
  ASSERT_TRUE(reports);
  // S_OK does not always mean a file: with HAS_ERROR:y, accepted in lower case, the call succeeds,
  // the metadata carries the error text and no path is given. The text busy is no record and fails
  // with ProductError(0) and no description, while a failed call keeps the server's code and
  // message.
  const struct {
    const char* name;
    std::u16string reply;
    HRESULT serverResult;
    std::u16string serverMessage;
    HRESULT result;
    std::u16string description;
    bool handedOut;
    std::u16string metadata;
  } cases[] = {
      {"ran", u"{RESULT_SET_METADATA:cols,HAS_ERROR:N}", S_OK, u"", S_OK, u"", true, u"cols"},
      {"server-side error", u"{RESULT_SET_METADATA:\"bad column\",HAS_ERROR:y}", S_OK, u"", S_OK, u"", false,
       u"bad column"},
      {"no answer record", u"busy", S_OK, u"", ProductError(0), u"", false, u""},
      {"failed call", u"", static_cast<HRESULT>(0x80041234), u"Query refused", ProductError(0x1234), u"Query refused",
       false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    reply = c.reply;
    result = c.serverResult;
    message = c.serverMessage;
    // New holders for each case, so the outputs of an earlier run can't satisfy the checks of the
    // next.
    Arg metadata, path;
    const Outcome outcome = Took(reports->ExecuteDql(Arg(u"SELECT 1"), 10, metadata.Out(), path.Out()));
    EXPECT_EQ(outcome.hr, c.result);
    EXPECT_EQ(outcome.description, c.description);
    EXPECT_EQ(metadata.Str(), c.metadata);
    ASSERT_EQ(seen.size(), 1u);
    // Taken from the server's side, because the caller's path is empty in three of the four cases.
    const std::string written = seen[0].path;
    // For the server-side error and the busy answer the fake did write the file, so its absence
    // proves that the manager removed it. For the failed call nothing was written at all.
    EXPECT_EQ(std::filesystem::exists(written), c.handedOut);
    if (!c.handedOut) {
      EXPECT_EQ(path.Str(), u"");
      continue;
    }
    EXPECT_EQ(text::Utf16ToUtf8(path.Str()), written);
    EXPECT_EQ(std::filesystem::path(written).extension(), ".xml");
    // Made new for this user alone.
    struct stat info {};
    ASSERT_EQ(::stat(written.c_str(), &info), 0);
    // The file's mode must be exactly 0600, while for its folder the check below asks just that
    // group and others have no access, leaving the owner's bits open.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(std::filesystem::path(written).parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
    // A file that was handed out belongs to the caller, so the test removes it.
    std::filesystem::remove(written);
  }
}

TEST_F(BusinessViews, ADownloadedResultFileIsTheCallersOrGone) {
  Open();
  CComPtr<Manager2> reports = Reports();
  ASSERT_TRUE(reports);
  Arg path;
  ASSERT_EQ(reports->DownloadExcelReportResultFile(Arg(u"r7.xml"), path.Out()), S_OK);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(text::Utf16ToUtf8(path.Str()), seen[0].path);
  // rfind with position 0 can match at the start alone, so this checks that the file name begins
  // with QvZ.
  EXPECT_EQ(std::filesystem::path(seen[0].path).filename().string().rfind("QvZ", 0), 0u);
  std::ifstream in(seen[0].path);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "<rows/>");
  std::filesystem::remove(seen[0].path);

  seen.clear();
  // No message is set, so the code alone has to reach the caller. The path must come back empty,
  // although the client had already chosen one for the download.
  result = ProductError(404);
  const Outcome outcome = Took(reports->DownloadExcelReportResultFile(Arg(u"gone.xml"), path.Out()));
  EXPECT_EQ(outcome.hr, ProductError(404));
  EXPECT_EQ(path.Str(), u"");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(seen[0].path));
}

TEST_F(BusinessViews, WhatTheAnswersGive) {
  Open();
  CComPtr<Manager2> reports = Reports();
  ASSERT_TRUE(reports);

  reply = u"{RESULT_SET_METADATA:m1,TASK_ID:42}";
  Arg metadata;
  // Starts at 0 so that 42 can only come from the TASK_ID text of the answer, turned into a
  // number.
  LONG task = 0;
  ASSERT_EQ(reports->StartDqlExecution(Arg(u"q"), 1, metadata.Out(), &task), S_OK);
  EXPECT_EQ(task, 42);
  EXPECT_EQ(metadata.Str(), u"m1");

  // Quotes keep a value with a space in one piece, and they are not part of what the caller gets.
  // The word yes counts as true, as a single y does for HAS_ERROR above.
  reply = u"{DQL:\"SELECT a\",RESULT_SET_METADATA:m2,TRANSLATION_SUCCEED:yes}";
  Arg dql;
  VARIANT_BOOL translated = VARIANT_FALSE;
  ASSERT_EQ(reports->TranslateConfigurationToDql(Arg(u"<c/>"), Arg(u"w"), metadata.Out(), dql.Out(), &translated),
            S_OK);
  EXPECT_EQ(dql.Str(), u"SELECT a");
  EXPECT_EQ(metadata.Str(), u"m2");
  EXPECT_EQ(translated, VARIANT_TRUE);

  reply = u"{VALIDATION_RESULT:ok}";
  Arg verdict;
  ASSERT_EQ(reports->ValidateDql(Arg(u"q"), verdict.Out()), S_OK);
  EXPECT_EQ(verdict.Str(), u"ok");

  // Details are passed through as the server wrote them; none is no failure.
  for (const auto& [answer, details] : {std::pair<std::u16string, std::u16string>{u"{REPORT_EXECUTION_TASK_DETAILS:"
                                                                                  u"\"{STATE:Running}\"}",
                                                                                  u"{STATE:Running}"},
                                        {u"{}", u""}}) {
    // In the first pair the details are themselves a record in braces. Quoted in the answer, they
    // stay plain text, so the caller gets {STATE:Running} and no parsed fields.
    reply = answer;
    Arg text;
    ASSERT_EQ(reports->GetExecutionTaskDetails(3, text.Out()), S_OK);
    EXPECT_EQ(text.Str(), details);
  }
  // Text that is no record fails, unlike the {} above, which is a record merely lacking the
  // details.
  reply = u"not a record";
  Arg text;
  EXPECT_EQ(Took(reports->GetExecutionTaskDetails(3, text.Out())).hr, ProductError(0));

  // The preview limit: 30 unless the server answers a record.
  const struct {
    std::u16string reply;
    HRESULT serverResult;
    HRESULT result;
    LONG rows;
  } previews[] = {{u"", S_OK, S_OK, 30},
                  {u"{}", S_OK, S_OK, 0},
                  {u"{MAX_ALLOWED_AUTO_PREVIEW_ROWS:50}", S_OK, S_OK, 50},
                  {u"", ProductError(695), ProductError(695), 30}};
  // Empty text gives 30, but {} is a record without the entry and gives 0, not 30. The failing
  // case returns the server's code and still writes 30.
  for (const auto& p : previews) {
    reply = p.reply;
    result = p.serverResult;
    // Starts at -1, a value no case expects, so the check also proves that rows is written when
    // the call fails.
    LONG rows = -1;
    EXPECT_EQ(Took(reports->get_AutoPreviewMaxRows(&rows)).hr, p.result);
    EXPECT_EQ(rows, p.rows);
  }
  // The list is never cleared in this test, so the last entry is the final preview call; it is
  // sent with an empty request.
  EXPECT_EQ(seen.back().request, u"");
}

}  // namespace
}  // namespace qv::testing
