// Results of a run at the loopback gateway: the synchronous transfers with
// the records that make the files reachable, the refusals, an upload that
// fails without losing the previous copy, the queued operations with their
// events, cancellation and progress, the connection point, and the
// read-only records of deleted assets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/files/path_conversion.h"
#include "tests/client/entities/test_lab/results/results_fixture.h"

namespace qv::testing {
namespace {

using Results = ResultsAtTheGateway;

class Bstr {
 public:
  explicit Bstr(const std::u16string& text) : text_(qv::AllocBstr(text)) {}
  explicit Bstr(const std::filesystem::path& path) : Bstr(text::Utf8ToUtf16(path.string())) {}
  ~Bstr() { SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return text_; }  // NOLINT(google-explicit-constructor): passed where a BSTR goes

 private:
  BSTR text_;
};

VARIANT Context(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text);
  return value;
}

// A folder of result files: a report, and a log below "logs".
void WriteResultFolder(const std::filesystem::path& folder, const std::string& report) {
  std::filesystem::create_directories(folder / "logs");
  std::ofstream(folder / "report.txt", std::ios::binary) << report;
  std::ofstream(folder / "logs" / "run.log", std::ios::binary) << "step 1 passed\nstep 2 passed\n";
}

std::u16string FieldOf(const CFrec& record, const char16_t* name) {
  CFrec values(record.Get(u"NEW_VALUES"));
  values.ReadRecord();
  return values.Exists(name) ? values.Get(name).Str() : record.Get(name).Str();
}

// An upload path names a folder (sent whole) or a file (sent from its own
// folder); an empty one is refused.
TEST(ResultUploadPath, AFolderGoesWholeAndAFileFromItsFolder) {
  const struct {
    const char16_t* path;
    bool isFolder;
    HRESULT hr;
    const char16_t* folder;
    const char16_t* name;
  } cases[] = {{u"C:\\out\\report.zip", false, S_OK, u"C:\\out", u"report.zip"},
               {u"C:\\out", true, S_OK, u"C:\\out", u""},
               {u"/tmp/out/report.zip", false, S_OK, u"/tmp/out", u"report.zip"},
               {u"report.zip", false, S_OK, u"", u"report.zip"},
               {u"", false, E_INVALIDARG, u"", u""}};
  for (const auto& each : cases) {
    CBstr folder;
    CBstr name;
    EXPECT_EQ(SplitUploadPath(CBstr(each.path), each.isFolder, folder, name), each.hr) << text::Utf16ToUtf8(each.path);
    EXPECT_EQ(folder.Str(), each.folder);
    EXPECT_EQ(name.Str(), each.name);
  }
}

// The first upload makes the user asset and its repository item and renews
// the version stamp; the download brings the same files back; a second
// upload makes no further records and leaves on the server only what it
// brought.
TEST_F(Results, UploadMakesTheRecordsOnceAndADownloadBringsTheFilesBack) {
  CComPtr<IResult> result = Result(0);
  ASSERT_TRUE(result);
  const LONG id = IdNumber(result.get());
  ASSERT_GT(id, 0);
  CComPtr<IResultStorage> storage = Face<IResultStorage>(result.get());
  ASSERT_TRUE(storage);
  ScratchFolder scratch;
  WriteResultFolder(scratch / "out", "first report");
  gateway_.Log().Clear();
  const HRESULT uploaded = storage->UploadResult(Bstr(scratch / "out"));
  ASSERT_EQ(uploaded, S_OK) << text::Utf16ToUtf8(Description());

  const std::vector<std::u16string> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 2u);
  CFrec asset{CBstr(posts[0])};
  asset.ReadRecord();
  EXPECT_EQ(asset.Get(u"TABLE_NAME"), u"USER_ASSETS");
  EXPECT_EQ(FieldOf(asset, u"UAS_NAME"), u"Result contents");
  EXPECT_EQ(FieldOf(asset, u"UAS_OWNER_ID"), CBstr(id).Str());
  EXPECT_EQ(FieldOf(asset, u"UAS_OWNER_TYPE"), u"RESULTS");
  EXPECT_EQ(FieldOf(asset, u"UAS_DISPLAY_TYPE"), u"RESULTS");
  CFrec item{CBstr(posts[1])};
  item.ReadRecord();
  EXPECT_EQ(item.Get(u"TABLE_NAME"), u"ASSET_REPOSITORY_ITEMS");
  EXPECT_EQ(FieldOf(item, u"ARI_PATH"), u"\\");
  EXPECT_EQ(FieldOf(item, u"ARI_OWNER_TYPE"), u"USER_ASSETS");
  EXPECT_EQ(FieldOf(item, u"ARI_SUPPORT_COPY_PASTE"), u"0");
  EXPECT_EQ(FieldOf(item, u"ARI_SUPPORT_VERSIONING"), u"0");
  EXPECT_EQ(FieldOf(item, u"ARI_FILTER"), u"1");
  const CFrec stamp = LastSent(u"UpdateVerStamp");
  EXPECT_EQ(stamp.Get(u"TABLE_NAME"), u"RESULTS");
  EXPECT_EQ(stamp.Get(u"IDS"), CBstr(id));
  EXPECT_EQ(Read(ServerFolder(id) / "report.txt"), "first report");
  EXPECT_EQ(Read(ServerFolder(id) / "logs" / "run.log"), "step 1 passed\nstep 2 passed\n");

  // Into a folder that does not exist yet.
  ASSERT_EQ(storage->DownloadResult(Bstr(scratch / "back")), S_OK) << text::Utf16ToUtf8(Description());
  EXPECT_EQ(FilesBelow(scratch / "back"), FilesBelow(scratch / "out"));

  std::filesystem::remove(scratch / "out" / "logs" / "run.log");
  std::ofstream(scratch / "out" / "report.txt", std::ios::binary) << "second report";
  gateway_.Log().Clear();
  ASSERT_EQ(storage->UploadResult(Bstr(scratch / "out")), S_OK) << text::Utf16ToUtf8(Description());
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
  EXPECT_EQ(Count(Sent(u"UpdateVerStamp")), 1u);
  EXPECT_EQ(FilesBelow(ServerFolder(id)), (std::map<std::string, std::string>{{"report.txt", "second report"}}));
}

// A single file goes up from its own folder; without compression a file
// still goes, a folder does not.
TEST_F(Results, AFileGoesAloneAndAnUncompressedFolderIsRefused) {
  CComPtr<IResult> result = Result(0);
  ASSERT_TRUE(result);
  const LONG id = IdNumber(result.get());
  CComPtr<IResultStorage> storage = Face<IResultStorage>(result.get());
  CComPtr<ISupportCompression> compression = Face<ISupportCompression>(result.get());
  ASSERT_TRUE(storage && compression);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  ASSERT_EQ(compression->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(compression->get_Enabled(nullptr), E_POINTER);
  ASSERT_EQ(compression->put_Enabled(VARIANT_FALSE), S_OK);
  ScratchFolder scratch;
  WriteResultFolder(scratch / "out", "alone");
  ASSERT_EQ(storage->UploadResult(Bstr(scratch / "out" / "report.txt")), S_OK) << text::Utf16ToUtf8(Description());
  EXPECT_EQ(FilesBelow(ServerFolder(id)), (std::map<std::string, std::string>{{"report.txt", "alone"}}));
  EXPECT_EQ(storage->UploadResult(Bstr(scratch / "out")), Product(5210));
  EXPECT_NE(Description().find(u"Cannot upload uncompressed folders"), std::u16string::npos);
}

// Every refusal comes before anything is sent or written.
TEST_F(Results, RefusalsComeBeforeAnyTransfer) {
  CComPtr<IResult> unposted = Result(0, u"");
  CComPtr<IResult> posted = Result(0);
  ASSERT_TRUE(unposted && posted);
  ScratchFolder scratch;
  WriteResultFolder(scratch / "out", "r");
  CComPtr<IResultStorage> virtualStorage = Face<IResultStorage>(unposted.get());
  CComPtr<IAsyncResultStorage> virtualQueue = Face<IAsyncResultStorage>(unposted.get());
  CComPtr<IResultStorage> storage = Face<IResultStorage>(posted.get());
  ASSERT_TRUE(virtualStorage && virtualQueue && storage);
  VARIANT context = Context(u"c");
  const struct {
    const char* name;
    HRESULT hr;
    LONG code;
    const char16_t* text;
  } cases[] = {
      {"upload of a virtual result", virtualStorage->UploadResult(Bstr(scratch / "out")), 6020, u"must be saved"},
      {"download of a virtual result", virtualStorage->DownloadResult(Bstr(scratch / "in")), 6020, u"must be saved"},
      {"clean of a virtual result", virtualStorage->Clean(), 6020, u"must be saved"},
      {"queued clean of a virtual result", virtualQueue->Clean(context), 6020, u"must be saved"},
      {"queued upload of a virtual result", virtualQueue->UploadResult(Bstr(scratch / "out"), context), 6020,
       u"must be saved"},
      {"missing source", storage->UploadResult(Bstr(scratch / "nothing")), 1070, u"File/folder not found"},
      {"download into a file", storage->DownloadResult(Bstr(scratch / "out" / "report.txt")), 1070,
       u"Only folders are supported"},
      {"download without a user asset", storage->DownloadResult(Bstr(scratch / "in")), 5210,
       u"doesn't exist in Orvalis repository"},
  };
  VariantClear(&context);
  for (const auto& each : cases) {
    EXPECT_EQ(each.hr, Product(each.code)) << each.name;
  }
  EXPECT_EQ(qv::results::ResultOperationNotifier().QueuedCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(scratch / "in"));
  EXPECT_TRUE(Sent(u"UploadRepositoryFiles").empty());
  // The texts, one refusal at a time (the thread keeps the last one's).
  EXPECT_EQ(storage->DownloadResult(Bstr(scratch / "out" / "report.txt")), Product(1070));
  EXPECT_NE(Description().find(u"Only folders are supported for download"), std::u16string::npos);
  EXPECT_EQ(virtualStorage->Clean(), Product(6020));
  EXPECT_NE(Description().find(u"must be saved (posted)"), std::u16string::npos);
}

// An upload the server does not take leaves the previous copy whole and
// its stamp as it was.
TEST_F(Results, AFailedUploadKeepsThePreviousCopy) {
  CComPtr<IResult> result = Result(0);
  ASSERT_TRUE(result);
  const LONG id = IdNumber(result.get());
  CComPtr<IResultStorage> storage = Face<IResultStorage>(result.get());
  ScratchFolder scratch;
  WriteResultFolder(scratch / "out", "kept");
  ASSERT_EQ(storage->UploadResult(Bstr(scratch / "out")), S_OK) << text::Utf16ToUtf8(Description());
  const std::map<std::string, std::string> before = FilesBelow(ServerFolder(id));
  ASSERT_EQ(before.size(), 2u);

  std::ofstream(scratch / "out" / "report.txt", std::ios::binary) << "a longer report that is lost";
  gateway_.Handle(u"UploadRepositoryFiles", [](const gateway::GatewayRequest&) {
    return gateway::Reply(gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 1591)),
                                                 u"The server is full."));
  });
  gateway_.Log().Clear();
  const HRESULT failed = storage->UploadResult(Bstr(scratch / "out"));
  EXPECT_TRUE(FAILED(failed));
  EXPECT_EQ(FilesBelow(ServerFolder(id)), before);
  EXPECT_TRUE(Sent(u"UpdateVerStamp").empty());
  EXPECT_TRUE(Sent(u"DeleteRepositoryFiles").empty());
}

// A single file goes up, and the earlier copy's files go, each by a name
// that selects it alone: the server reads ',' as the end of an item and
// '*' as a pattern, so a name passed as it is stores another file and
// removes the one just stored, or every file it matches, while the call
// answers success. A name no item can say alone is refused before
// anything is made, or, held from before, left and reported.
TEST_F(Results, FileNamesSelectOnlyThemselves) {
  const struct {
    const char* name;
    std::vector<std::string> before;  // on the server, from earlier
    std::vector<std::string> local;   // in the upload's folder
    const char* uploaded;
    HRESULT hr;
    std::map<std::string, std::string> after;
  } cases[] = {
      {"a comma in the uploaded name", {}, {"a,b.txt", "b.txt"}, "a,b.txt", S_OK, {{"a,b.txt", "a,b.txt"}}},
      {"a comma in an earlier name", {"a,b.txt"}, {"b.txt"}, "b.txt", S_OK, {{"b.txt", "b.txt"}}},
      {"an option in an earlier name", {"-r b.txt"}, {"b.txt"}, "b.txt", S_OK, {{"b.txt", "b.txt"}}},
      {"a pattern in an earlier name",
       {"x*.log"},
       {"x1.log"},
       "x1.log",
       Product(5210),
       {{"x*.log", "x*.log"}, {"x1.log", "x1.log"}}},
      {"a pattern in the uploaded name", {"kept.txt"}, {"x*.log", "x1.log"}, "x*.log", Product(5210),
       {{"kept.txt", "kept.txt"}}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    CComPtr<IResult> result = Result(0);
    ASSERT_TRUE(result);
    const LONG id = IdNumber(result.get());
    CComPtr<IResultStorage> storage = Face<IResultStorage>(result.get());
    std::filesystem::create_directories(ServerFolder(id));
    for (const std::string& file : each.before) std::ofstream(ServerFolder(id) / file, std::ios::binary) << file;
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "out");
    for (const std::string& file : each.local) std::ofstream(scratch / "out" / file, std::ios::binary) << file;
    gateway_.Log().Clear();
    EXPECT_EQ(storage->UploadResult(Bstr(scratch / "out" / each.uploaded)), each.hr)
        << text::Utf16ToUtf8(Description());
    if (FAILED(each.hr)) {
      EXPECT_NE(Description().find(u"pattern or a separator"), std::u16string::npos);
    }
    EXPECT_EQ(FilesBelow(ServerFolder(id)), each.after);
  }
  // Refused before the records that make the files reachable were made.
  EXPECT_EQ(Count(Sent(u"PostSimpleKeyEntity")), 0u);
}

// One file operation of a result at a time. Side by side, each upload's
// removal of what the server holds beyond its own copy would remove the
// other's files while both answered success: while a queued upload of the
// result is held at the server, an upload started at once is refused
// before anything is sent; once the queued one has ended, it goes.
TEST_F(Results, AnUploadDoesNotRunBesideAQueuedOneOfTheSameResult) {
  // Before the result: it holds it until it goes.
  ResultEventSink sink;
  CComPtr<IResult> result = Result(0);
  ASSERT_TRUE(result);
  const LONG id = IdNumber(result.get());
  CComPtr<IResultStorage> storage = Face<IResultStorage>(result.get());
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  ASSERT_EQ(Face<IConnectionPointContainer>(result.get())->FindConnectionPoint(DIID__DIAsyncResultProgress, &point),
            S_OK);
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch / "a");
  std::filesystem::create_directories(scratch / "b");
  std::ofstream(scratch / "a" / "one.txt", std::ios::binary) << "a";
  std::ofstream(scratch / "b" / "two.txt", std::ios::binary) << "b";

  project_->Repository().HoldUploadsAt("queued upload");
  VARIANT context = Context(u"queued");
  ASSERT_EQ(Face<IAsyncResultStorage>(result.get())->UploadResult(Bstr(scratch / "a"), context), S_OK);
  VariantClear(&context);
  ASSERT_TRUE(gateway_.AwaitGateReached("queued upload"));
  const std::size_t uploads = Sent(u"UploadRepositoryFiles").size();
  EXPECT_EQ(storage->UploadResult(Bstr(scratch / "b")), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
  EXPECT_NE(Description().find(u"Another file operation of this result is running"), std::u16string::npos);
  EXPECT_EQ(Sent(u"UploadRepositoryFiles").size(), uploads);
  gateway_.OpenGate("queued upload");
  ASSERT_TRUE(sink.WaitForEnds(1));
  EXPECT_EQ(sink.Ends()[0].id, 2);
  EXPECT_EQ(FilesBelow(ServerFolder(id)), (std::map<std::string, std::string>{{"one.txt", "a"}}));
  ASSERT_EQ(storage->UploadResult(Bstr(scratch / "b")), S_OK) << text::Utf16ToUtf8(Description());
  EXPECT_EQ(FilesBelow(ServerFolder(id)), (std::map<std::string, std::string>{{"two.txt", "b"}}));
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// Clean removes the repository item, then the user asset, then the files
// on both sides, and renews no stamp.
TEST_F(Results, CleanRemovesTheRecordsAndTheFiles) {
  CComPtr<IResult> result = Result(0);
  ASSERT_TRUE(result);
  const LONG id = IdNumber(result.get());
  CComPtr<IResultStorage> storage = Face<IResultStorage>(result.get());
  ScratchFolder scratch;
  WriteResultFolder(scratch / "out", "gone");
  ASSERT_EQ(storage->UploadResult(Bstr(scratch / "out")), S_OK) << text::Utf16ToUtf8(Description());
  gateway_.Log().Clear();
  ASSERT_EQ(storage->Clean(), S_OK) << text::Utf16ToUtf8(Description());
  const std::vector<std::u16string> removals = Sent(u"DeleteSimpleKeyEntity");
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_NE(removals[0].find(u"ASSET_REPOSITORY_ITEMS"), std::u16string::npos);
  EXPECT_NE(removals[1].find(u"USER_ASSETS"), std::u16string::npos);
  EXPECT_TRUE(Sent(u"UpdateVerStamp").empty());
  EXPECT_TRUE(FilesBelow(ServerFolder(id)).empty());
  EXPECT_EQ(requests_->Stored(u"USER_ASSETS", 1, u"UAS_NAME"), u"(no row)");
  // Nothing left to download.
  EXPECT_EQ(storage->DownloadResult(Bstr(scratch / "back")), Product(5210));
}

// Two queued uploads of two results run one after the other in posting
// order, each ending with its own event and context.
TEST_F(Results, QueuedUploadsRunInPostingOrderWithTheirOwnContexts) {
  // Before the results: they hold it until they go.
  ResultEventSink sink;
  CComPtr<IResult> first = Result(0, u"First");
  CComPtr<IResult> second = Result(0, u"Second");
  ASSERT_TRUE(first && second);
  CComPtr<IConnectionPoint> firstPoint;
  CComPtr<IConnectionPoint> secondPoint;
  DWORD firstCookie = 0;
  DWORD secondCookie = 0;
  ASSERT_EQ(Face<IConnectionPointContainer>(first.get())->FindConnectionPoint(DIID__DIAsyncResultProgress, &firstPoint),
            S_OK);
  ASSERT_EQ(Face<IConnectionPointContainer>(second.get())->FindConnectionPoint(DIID__DIAsyncResultProgress, &secondPoint),
            S_OK);
  ASSERT_EQ(firstPoint->Advise(&sink, &firstCookie), S_OK);
  ASSERT_EQ(secondPoint->Advise(&sink, &secondCookie), S_OK);
  ScratchFolder scratch;
  WriteResultFolder(scratch / "a", "a");
  WriteResultFolder(scratch / "b", "b");
  VARIANT one = Context(u"one");
  VARIANT two = Context(u"two");
  ASSERT_EQ(Face<IAsyncResultStorage>(first.get())->UploadResult(Bstr(scratch / "a"), one), S_OK);
  ASSERT_EQ(Face<IAsyncResultStorage>(second.get())->UploadResult(Bstr(scratch / "b"), two), S_OK);
  VariantClear(&one);
  VariantClear(&two);
  ASSERT_TRUE(sink.WaitForEnds(2));
  const std::vector<ResultEvent> done = sink.Ends();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].id, 2);
  EXPECT_EQ(done[0].kind, 1);
  EXPECT_EQ(done[0].context, u"one");
  EXPECT_EQ(done[1].id, 2);
  EXPECT_EQ(done[1].context, u"two");
  // The transfers' own reports came as progress of the right operation.
  for (const ResultEvent& e : sink.Events()) {
    if (e.id == 1) {
      EXPECT_EQ(e.kind, 1);
    }
  }
  EXPECT_EQ(Read(ServerFolder(IdNumber(second.get())) / "report.txt"), "b");
  EXPECT_EQ(firstPoint->Unadvise(firstCookie), S_OK);
  EXPECT_EQ(firstPoint->Unadvise(firstCookie), static_cast<HRESULT>(0x80040200));
  EXPECT_EQ(secondPoint->Unadvise(secondCookie), S_OK);
}

// While the worker is held in a download, a queued operation can be
// cancelled (no event ever comes for it), and a transfer's progress comes
// as the running operation's.
TEST_F(Results, CancelRemovesAQueuedOperationAndProgressCarriesTheRunningContext) {
  // Before the results: they hold it until they go.
  ResultEventSink sink;
  CComPtr<IResult> held = Result(0, u"Held");
  CComPtr<IResult> cancelled = Result(0, u"Cancelled");
  ASSERT_TRUE(held && cancelled);
  ScratchFolder scratch;
  WriteResultFolder(scratch / "out", "held");
  ASSERT_EQ(Face<IResultStorage>(held.get())->UploadResult(Bstr(scratch / "out")), S_OK);
  CComPtr<IConnectionPoint> heldPoint;
  CComPtr<IConnectionPoint> cancelledPoint;
  DWORD cookie = 0;
  ASSERT_EQ(Face<IConnectionPointContainer>(held.get())->FindConnectionPoint(DIID__DIAsyncResultProgress, &heldPoint),
            S_OK);
  ASSERT_EQ(
      Face<IConnectionPointContainer>(cancelled.get())->FindConnectionPoint(DIID__DIAsyncResultProgress, &cancelledPoint),
      S_OK);
  ASSERT_EQ(heldPoint->Advise(&sink, &cookie), S_OK);
  ASSERT_EQ(cancelledPoint->Advise(&sink, &cookie), S_OK);

  project_->Repository().HoldDownloadsAt("result download");
  VARIANT heldContext = Context(u"held");
  ASSERT_EQ(Face<IAsyncResultStorage>(held.get())->DownloadResult(Bstr(scratch / "back"), heldContext), S_OK);
  ASSERT_TRUE(gateway_.AwaitGateReached("result download"));
  VARIANT cancelledContext = Context(u"cancelled");
  ASSERT_EQ(Face<IAsyncResultStorage>(cancelled.get())->UploadResult(Bstr(scratch / "out"), cancelledContext), S_OK);
  EXPECT_EQ(qv::results::ResultOperationNotifier().QueuedCount(), 1u);
  EXPECT_EQ(Face<IAsyncResultStorage>(cancelled.get())->Cancel(), S_OK);
  EXPECT_EQ(qv::results::ResultOperationNotifier().QueuedCount(), 0u);
  EXPECT_EQ(Face<IAsyncResultStorage>(cancelled.get())->Cancel(), S_OK);

  CComPtr<IQvProgressNotify> progress = Face<IQvProgressNotify>(held.get());
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->OnProgress(40, 100, Bstr(std::u16string(u"UploadRepositoryFiles"))), S_OK);
  EXPECT_EQ(progress->OnProgress(50, 100, Bstr(std::u16string(u"ListRepositoryFiles"))), S_OK);
  EXPECT_EQ(progress->OnMessage(nullptr), E_NOTIMPL);
  // The transfers' own reports may come too; these two are told by their
  // values.
  const std::vector<ResultEvent> events = sink.Events();
  const auto reported = std::find_if(events.begin(), events.end(), [](const ResultEvent& e) { return e.current == 40; });
  ASSERT_NE(reported, events.end());
  EXPECT_EQ(reported->id, 1);
  EXPECT_EQ(reported->kind, 1);
  EXPECT_EQ(reported->context, u"held");
  EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const ResultEvent& e) { return e.current == 50; }));

  gateway_.OpenGate("result download");
  // A last operation after the cancelled one: had that run, its event
  // would have come before this one's.
  VARIANT lastContext = Context(u"last");
  ASSERT_EQ(Face<IAsyncResultStorage>(held.get())->Clean(lastContext), S_OK);
  VariantClear(&heldContext);
  VariantClear(&cancelledContext);
  VariantClear(&lastContext);
  ASSERT_TRUE(sink.WaitForEnds(2));
  const std::vector<ResultEvent> done = sink.Ends();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].id, 2);
  EXPECT_EQ(done[0].kind, 2);
  EXPECT_EQ(done[0].context, u"held");
  EXPECT_EQ(done[1].id, 2);
  EXPECT_EQ(done[1].kind, 3);
  EXPECT_EQ(done[1].context, u"last");
  for (const ResultEvent& e : sink.Events()) EXPECT_NE(e.context, u"cancelled");
  EXPECT_EQ(FilesBelow(scratch / "back"), FilesBelow(scratch / "out"));
}

// A queued download of a result without files fails through its event,
// with the error information of the failure.
TEST_F(Results, AFailedQueuedDownloadSendsItsErrorAndContext) {
  // Before the results: they hold it until they go.
  ResultEventSink sink;
  CComPtr<IResult> result = Result(5);
  ASSERT_TRUE(result);
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  ASSERT_EQ(Face<IConnectionPointContainer>(result.get())->FindConnectionPoint(DIID__DIAsyncResultProgress, &point),
            S_OK);
  // A sink without the event interface cannot connect.
  EXPECT_EQ(point->Advise(Face<IResultStorage>(result.get()).get(), &cookie),
            static_cast<HRESULT>(0x80040202));
  EXPECT_EQ(cookie, 0u);
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  ScratchFolder scratch;
  VARIANT context = Context(u"ctx");
  ASSERT_EQ(Face<IAsyncResultStorage>(result.get())->DownloadResult(Bstr(scratch / "in"), context), S_OK);
  VariantClear(&context);
  ASSERT_TRUE(sink.WaitForEnds(1));
  const std::vector<ResultEvent> failed = sink.Ends();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].id, 3);
  EXPECT_EQ(failed[0].kind, 2);
  EXPECT_EQ(failed[0].context, u"ctx");
  EXPECT_NE(failed[0].error.find(u"Result download failed"), std::u16string::npos);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// The result's own columns, and the faces it answers.
TEST_F(Results, AResultReadsItsColumnsAndAnswersItsFaces) {
  CComPtr<IResult> result = Result(5);
  ASSERT_TRUE(result);
  BSTR text = nullptr;
  ASSERT_EQ(result->get_Name(&text), S_OK);
  EXPECT_EQ(std::u16string(text ? text : u""), u"Posted");
  SysFreeString(text);
  text = nullptr;
  ASSERT_EQ(result->get_ResultType(&text), S_OK);
  EXPECT_EQ(std::u16string(text ? text : u""), u"log");
  SysFreeString(text);
  CComPtr<IDispatch> attachments;
  EXPECT_EQ(result->get_Attachments(&attachments), E_NOTIMPL);
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(result->get_HasAttachment(&has), E_NOTIMPL);
  // The plain IDispatch is IResult's.
  CComPtr<IDispatch> plain = Face<IDispatch>(result.get());
  EXPECT_EQ(plain.get(), static_cast<IDispatch*>(result.get()));
  for (const IID& iid : {IResultStorage::kIid, IAsyncResultStorage::kIid, ISupportCompression::kIid,
                         IAuditable::kIid, IQvProgressNotify::kIid, IConnectionPointContainer::kIid,
                         IAsyncResultInternal::kIid}) {
    CComPtr<IUnknown> face;
    EXPECT_EQ(result->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
  }
}

// A deleted asset's record reads and refreshes but is never changed, added
// or removed.
TEST_F(Results, DeletedAssetRecordsAreReadOnly) {
  CComPtr<IBaseFactory3> bound = Bound(u"CDeletedAssetInfoFactory");
  CComPtr<IBaseFactory> factory = Face<IBaseFactory>(bound.get());
  ASSERT_TRUE(factory);
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 3;
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(key, &item), S_OK) << text::Utf16ToUtf8(Description());
  CComPtr<IDeletedAssetInfo> record = Face<IDeletedAssetInfo>(item.get());
  ASSERT_TRUE(record);
  EXPECT_TRUE(SUCCEEDED(record->Refresh()));
  VARIANT name;
  VariantInit(&name);
  ASSERT_EQ(record->get_Field(Bstr(std::u16string(u"DAI_NAME")), &name), S_OK);
  EXPECT_EQ(CBstr::FromVariant(name), u"Old test");
  VariantClear(&name);
  EXPECT_EQ(record->Post(), static_cast<HRESULT>(0x80042B68));
  EXPECT_EQ(Description(), u"Deleted Assets Info entity cannot be modified");
  EXPECT_EQ(record->Undo(), static_cast<HRESULT>(0x80042B68));
  CComPtr<IDispatch> added;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  EXPECT_EQ(factory->AddItem(none, &added), static_cast<HRESULT>(0x8004058D));
  EXPECT_EQ(Description(), u"Deleted Assets Info entity cannot be added");
  EXPECT_FALSE(added);
  EXPECT_EQ(factory->RemoveItem(key), static_cast<HRESULT>(0x8004058E));
  EXPECT_EQ(Description(), u"Deleted Assets Info entity cannot  be deleted");
  EXPECT_EQ(requests_->Stored(u"DELETED_ASSETS_INFO", 3, u"DAI_NAME"), u"Old test");
}

}  // namespace
}  // namespace qv::testing
