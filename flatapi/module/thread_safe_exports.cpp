// The thread-safe exports (names ending in Ex) and the three that hand
// connections across the library's boundary. The Ex exports work through
// the connection thread's connection, fetched from the global interface
// table for the calling thread, and never touch the last error: their
// messages go to the caller's 255-byte buffer.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "flatapi/call_log/call_log.h"
#include "flatapi/caches/api_caches.h"
#include "flatapi/connect_thread/connect_thread.h"
#include "flatapi/connect_thread/ex_connection.h"
#include "flatapi/connect_thread/storage_cookies.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/entity_lookup.h"
#include "flatapi/lookups/test_paths.h"
#include "flatapi/paths/path_tag.h"
#include "flatapi/paths/run_result_folders.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "flatapi/transfers/caller_path.h"
#include "flatapi/transfers/storage_calls.h"
#include "flatapi/transfers/transfer_steps.h"
#include "flatapi/late_binding/automation_error.h"
#include "platform/automation/variant.h"
#include "platform/com/activation.h"
#include "platform/errors/com_error.h"
#include "platform/system/clock.h"
#include "platform/text/utf.h"
#include "shared/text/dbcs.h"
#include "shared/text/filter_quote.h"
#include "shared/text/translate.h"

using qv::flatapi::ConnectionThread;
using qv::flatapi::kResultFailed;
using qv::flatapi::kResultOk;
using qv::flatapi::ProcessState;
using qv::flatapi::Variant;

// Raw reinterprets the host's QvVariant as a VARIANT in place, without a copy. These two checks
// stop the build if the size or the place of the value ever drifts apart.
static_assert(sizeof(QvVariant) == sizeof(VARIANT), "a QvVariant is laid out as the runtime's VARIANT");
static_assert(offsetof(QvVariant, value) == offsetof(VARIANT, llVal), "the value lies where the runtime's does");

namespace qv::flatapi {
namespace {

// A bit of the flags, tested with &, so other bits may be set beside it. QvAPI_LoadTestEx tests
// the same bit as a literal 2 for its log line; the two must change together.
constexpr std::int32_t kBackground = 2;
// 254 bytes of text and the NUL fill the caller's 255-byte buffer exactly.
constexpr std::size_t kMessageBytes = 254;

// At most `most` bytes of the text and a NUL, never splitting a UTF-8
// character.
void CopyOut(char* buffer, std::string_view text, std::size_t most) {
  // The message buffer is optional: with a null one the text is dropped and the result code alone
  // tells the outcome.
  if (!buffer) return;
  // A 300-byte message with a limit of 254 is cut to 254 bytes or a little less, when a character
  // would straddle the limit. The NUL then lands at index 254 at the latest.
  const std::string cut = text.size() <= most ? std::string(text) : qv::shared::LeftStrDBCS(text, most);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
}

void Message(char* buffer, std::string_view text) { CopyOut(buffer, text, kMessageBytes); }

// A std::string must not be built from a null pointer, so a null argument counts as empty text.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// The component runtime for the calling thread while one call runs: a
// host may call from a thread it never initialised, and the table hands
// objects only to initialised threads. A thread the host initialised keeps
// its own initialisation (the count goes back to where it was).
class CallApartment {
 public:
  // S_FALSE (already initialised in this mode) also counts as success and needs its own
  // CoUninitialize. A thread initialised as single-threaded answers RPC_E_CHANGED_MODE, a failure:
  // nothing was counted, so the destructor must leave it alone.
  CallApartment() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~CallApartment() {
    if (initialized_) CoUninitialize();
  }
  // A copy would run CoUninitialize a second time for one initialisation.
  CallApartment(const CallApartment&) = delete;
  CallApartment& operator=(const CallApartment&) = delete;

 private:
  bool initialized_;
};

// The frame of an Ex export: whatever escapes becomes 2 with its message
// in the caller's buffer; the last error is never touched.
template <class Work>
std::int32_t RunEx(std::string_view export_name, char* message, Work&& work) noexcept {
  // Two layers, because the function is noexcept: the inner handlers build a message, which may
  // itself throw when memory is short, and the outer one keeps that from ending the process.
  try {
    // Declared outside the inner try, so that the interface pointers held by the work are
    // released, and its exceptions handled, before the runtime is uninitialised.
    const CallApartment apartment;
    try {
      return work();
    } catch (const std::exception& failure) {
      Message(message, failure.what());
    } catch (...) {
      Message(message, UnclassifiedErrorText(export_name));
    }
  } catch (...) {
    // Not even the message could be written: the result still says 2.
  }
  // Reached only after an exception; a normal result of the work has already been returned above.
  return kResultFailed;
}

// The connection thread's connection for this thread, or 2 with the
// reason in the buffer; the buffer is emptied once it is there.
std::int32_t ThreadConnection(char* message, CComPtr<IDispatch>& connection) {
  // Ensure comes before Fetch: the first makes sure the connection thread has a connection, the
  // second gets a pointer usable on this thread. Either can fail, and each failure leaves its own
  // reason in the buffer.
  std::string error;
  if (ConnectionThread::Instance().Ensure(error) != kResultOk) {
    Message(message, error);
    return kResultFailed;
  }
  connection = ConnectionThread::Instance().Fetch();
  if (!connection) {
    Message(message, qv::shared::Translate("Cannot get connection from GIT"));
    return kResultFailed;
  }
  // Clears text left from an earlier call. Failures after this point write their own message, or
  // leave the buffer empty where the caller only returns 2.
  Message(message, "");
  return kResultOk;
}

Variant TestOf(IDispatch* connection, long test_id) {
  const Variant tests = GetObjectProperty(connection, u"TestFactory");
  return GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(test_id)});
}

// Takes off one separator at most, of either kind: "C:\tests\a\" becomes "C:\tests\a".
std::string WithoutTrailingSeparator(std::string folder) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

void LogLine(const std::string& line) { CallLog().Log(line); }

// The one end of a storage cookie: true for the one call that takes it
// out of the table, false for every other (the cookie was ended already,
// or it was never a storage's).
bool EndCookie(DWORD cookie) { return EndStorage(cookie); }

std::string NotInTable() { return qv::shared::Translate("Cannot get ExtendedStorage from GIT"); }

// Progress and cancelling are refused below 720; 720 itself is accepted.
bool BelowProgressVersion() { return ProcessState::Instance().ServerVersion() < 720; }

// Loads a test's files and writes their folder to path. A synchronous load is over on return and
// leaves the cookie at 0. A background load hands out a cookie for the registered storage, which
// the host passes to QvAPI_GetLoadProgressEx until it reports the end, or to QvAPI_StopLoadEx;
// those calls take the storage out of the table.
std::int32_t LoadTest(std::int32_t test_id, const char* filter, std::int32_t flags, std::int32_t* size, char* path,
                      std::uint32_t* cookie, char* message) {
  // Done before the first check, so that every early return leaves 0 and not a stale cookie.
  if (cookie) *cookie = 0;
  if (!path || !size) return kResultFailed;
  if (ProcessState::Instance().LegacyMode()) {
    Message(message, qv::shared::Translate("Qv6.* is not supported"));
    return kResultFailed;
  }
  CComPtr<IDispatch> connection;
  if (ThreadConnection(message, connection) != kResultOk) return kResultFailed;
  // Kept apart from the caller's cookie, which may be null: the handler below needs the value
  // either way. It stays 0 until a background load registers its storage.
  DWORD registered = 0;
  try {
    // A filter "*.usr" becomes "*.usr,-x _TestInfo,_AttachRep", leaving those two folders out. A
    // null filter stays empty and excludes nothing.
    const std::string wanted = filter ? Text(filter) + ",-x _TestInfo,_AttachRep" : std::string();
    const Variant test = TestOf(connection.get(), test_id);
    if (HasVersionControl(test)) {
      const Variant vcs = GetObjectProperty(test.AsObject(), u"VCS");
      CallMethod(vcs.AsObject(), u"Refresh");
    }
    Variant storage = GetObjectProperty(test.AsObject(), u"ExtendedStorage");
    // The host's folder is read no further than the size it gives: the
    // buffer need not hold a NUL within it.
    const std::string given = CallerPath(path, size);
    // With no folder from the host, the storage keeps the client path it already has.
    if (!given.empty()) PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(given));
    std::string folder;
    if (flags & kBackground) {
      // Registered before the load starts. The other way round, a failed registration would leave
      // a transfer running that no cookie can follow or stop.
      registered = RegisterStorage(storage.AsObject());
      if (cookie) *cookie = registered;
      folder = CallMethod(storage.AsObject(), u"Load", {Variant::Text(wanted), Variant::Bool(false)}).AsText();
      LogLine("ExtendedStorage registered in GIT with cookie = " + std::to_string(registered));
    } else {
      folder = CallMethod(storage.AsObject(), u"Load", {Variant::Text(wanted), Variant::Bool(true)}).AsText();
      storage = Variant();
    }
    // Trimmed before it is remembered and copied out, so that later lookups and the host see the
    // same form of the path.
    folder = WithoutTrailingSeparator(std::move(folder));
    RememberTestPath(test_id, folder);
    // The buffer is both input and output: the host's folder has been read from it above and is
    // overwritten only here, after the load call succeeded.
    CopyPathOut(folder, size, path);
    return kResultOk;
  } catch (...) {
    // The transfer never started for the caller: its cookie ends here.
    EndCookie(registered);
    // Otherwise the host would poll with a cookie that is no longer in the table.
    if (cookie) *cookie = 0;
    // RunEx turns the exception into 2 and writes its message.
    throw;
  }
}

// Saves the files of a client folder to the test. It follows the cookie rules of LoadTest: 0 for a
// synchronous save and for any failure, a registered storage for a background one.
std::int32_t SaveTest(std::int32_t test_id, const char* filter, const char* client_folder, std::int32_t flags,
                      std::uint32_t* cookie, char* message) {
  if (cookie) *cookie = 0;
  // Nothing can be saved through the legacy back end here; saying 0 would
  // tell the host its files are on the server.
  if (ProcessState::Instance().LegacyMode()) {
    Message(message, qv::shared::Translate("Qv6.* is not supported"));
    return kResultFailed;
  }
  CComPtr<IDispatch> connection;
  if (ThreadConnection(message, connection) != kResultOk) return kResultFailed;
  DWORD registered = 0;
  try {
    const Variant test = TestOf(connection.get(), test_id);
    Variant storage = GetObjectProperty(test.AsObject(), u"ExtendedStorage");
    PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(Text(client_folder)));
    // Read back from the storage, not taken from the argument, so that run results are looked for
    // in the folder the storage itself reports.
    const std::string folder = GetProperty(storage.AsObject(), u"ClientPath").AsText();
    std::string wanted = Text(filter);
    const std::string results = ListRunResultFolders(folder);
    // Keeps run results out of the upload: with the filter "*.c" and the results "res1", the
    // storage gets "*.c,-x res1".
    if (!results.empty()) wanted += ",-x " + results;
    if (flags & kBackground) {
      registered = RegisterStorage(storage.AsObject());
      if (cookie) *cookie = registered;
      CallMethod(storage.AsObject(), u"Save", {Variant::Text(wanted), Variant::Bool(false)});
      // 0 says only that the save was started. A later failure shows when the host polls the
      // cookie, since the progress call works on any registered storage.
      return kResultOk;
    }
    // Below 800 a plain synchronous Save is used, and only an exception tells of a failure. From
    // 800 on, files that could not be saved give kResultSavedWithFailures instead of 0.
    if (ProcessState::Instance().ServerVersion() < 800) {
      CallMethod(storage.AsObject(), u"Save", {Variant::Text(wanted), Variant::Bool(true)});
      return kResultOk;
    }
    return SaveFilesReportingFailures(storage.AsObject(), wanted) ? kResultSavedWithFailures : kResultOk;
  } catch (...) {
    EndCookie(registered);
    if (cookie) *cookie = 0;
    throw;
  }
}

// Each output is optional; a null pointer is skipped.
void Counts(std::int32_t* first, std::int32_t* second, std::int32_t* finished, long a, long b, long done) {
  if (first) *first = static_cast<std::int32_t>(a);
  if (second) *second = static_cast<std::int32_t>(b);
  if (finished) *finished = static_cast<std::int32_t>(done);
}

// One poll of a background transfer. While it runs, the answer is 0 with finished at 0 and the
// cookie stays valid. Once it has ended, well or badly, finished is 1 and the cookie is gone, so a
// host must stop polling then.
std::int32_t LoadProgress(std::uint32_t cookie, std::int32_t* first, std::int32_t* second, std::int32_t* finished,
                          char* message) {
  if (BelowProgressVersion()) {
    Message(message, qv::shared::Translate("QvAPI_GetLoadProgressEx is not supported"));
    return kResultFailed;
  }
  const CComPtr<IDispatch> storage = FetchStorage(cookie);
  // Also the answer to a poll after the end: the cookie is no longer known, and the three counts
  // are left untouched.
  if (!storage) {
    Message(message, NotInTable());
    LogLine("Cannot get ExtendedStorage from GIT. Exiting function.");
    return kResultFailed;
  }
  Message(message, "");
  const std::string tail = " ExtendedStorage interface with cookie = " + std::to_string(cookie);
  // Caught here and not left to RunEx, because a failure must also end the cookie and report the
  // transfer as finished.
  try {
    if (GetProperty(storage.get(), u"ActionFinished").AsBool()) {
      // Set before the last error is asked for. If that call throws, the handlers below still end
      // the cookie, and the result is 2 with the transfer's message.
      Counts(first, second, finished, 100, 100, 1);
      ::Sleep(300);
      // A failure of the finished transfer surfaces here.
      CallMethod(storage.get(), u"GetLastError");
      if (!EndCookie(cookie)) {
        // Another caller ended the cookie first: this one no longer knows it.
        Message(message, NotInTable());
        return kResultFailed;
      }
      LogLine("Action finished." + tail + " has been revoked from GIT");
      return kResultOk;
    }
    Counts(first, second, finished, 0, 0, 0);
    const TransferProgress progress = ReadProgress(storage.get());
    // The total goes first and the current count second: 5 of 12 gives first 12, second 5,
    // finished 0.
    Counts(first, second, finished, progress.total, progress.current, 0);
    return kResultOk;
  } catch (const std::exception& failure) {
    Message(message, failure.what());
  } catch (...) {
    Message(message, UnclassifiedErrorText("QvAPI_GetLoadProgressEx"));
  }
  // Both handlers arrive here. A failed poll is final, even when only reading the progress failed.
  EndCookie(cookie);
  // A host that loops until finished is 1 stops here too; only the result 2 tells this end from a
  // good one.
  Counts(first, second, finished, 100, 100, 1);
  LogLine("Exception." + tail + " has been revoked from GIT. Operation status - completed");
  return kResultFailed;
}

// Cancels a background transfer, gives it a second, then ends its cookie. The call blocks the
// calling thread for that second.
std::int32_t StopLoad(std::uint32_t cookie, char* message) {
  if (BelowProgressVersion()) {
    Message(message, qv::shared::Translate("QvAPI_StopLoadEx is not supported"));
    return kResultFailed;
  }
  const CComPtr<IDispatch> storage = FetchStorage(cookie);
  if (!storage) {
    Message(message, NotInTable());
    return kResultFailed;
  }
  Message(message, "");
  try {
    CallMethod(storage.get(), u"Cancel");
    ::Sleep(1000);
  } catch (...) {
    // The cookie ends even when the cancel fails, so the host can neither poll nor stop this
    // transfer again.
    EndCookie(cookie);
    throw;
  }
  // A poll on another thread may see the transfer finished during the wait and end the cookie
  // first. This call then answers 2, although the cancel was sent.
  if (!EndCookie(cookie)) {
    Message(message, NotInTable());
    return kResultFailed;
  }
  return kResultOk;
}

// Finds a test's id by its full path, from the cache if it is there, otherwise by a filtered list
// of its folder. A connection is required even for a cached answer.
std::int32_t FindTest(const char* path, std::int32_t* test_id, char* message) {
  if (ProcessState::Instance().LegacyMode()) {
    Message(message, qv::shared::Translate("Qv6.* is not supported"));
    return kResultFailed;
  }
  CComPtr<IDispatch> connection;
  if (ThreadConnection(message, connection) != kResultOk) return kResultFailed;
  std::string entry = StripPathTag(Text(path));
  // With and without the closing backslash a path must give the same cache key and the same name.
  if (!entry.empty() && entry.back() == '\\') entry.pop_back();
  // The message is empty here, as it is when no test matches below: ThreadConnection has cleared
  // it.
  if (entry.empty()) return kResultFailed;
  NameValueCache& tests = ApiCaches::Instance().tests;
  if (const std::optional<std::string> cached = tests.Find(entry)) {
    if (test_id) *test_id = static_cast<std::int32_t>(std::stol(*cached));
    return kResultOk;
  }
  // "Subject\Web\Login" splits into the folder "Subject\Web" and the name "Login". Without a
  // backslash the folder is empty and the whole entry is the name.
  const std::size_t cut = entry.rfind('\\');
  const std::string folder = cut == std::string::npos ? std::string() : entry.substr(0, cut);
  const std::string name = cut == std::string::npos ? entry : entry.substr(cut + 1);
  const Variant tree = GetObjectProperty(connection.get(), u"TreeManager");
  const Variant node = GetObjectProperty(tree.AsObject(), u"NodeByPath", {Variant::Text(folder)});
  // The factory of the folder's node, not the connection's, so that a test of the same name in
  // another folder is not found.
  const Variant factory = GetObjectProperty(node.AsObject(), u"TestFactory");
  const Variant filter = GetObjectProperty(factory.AsObject(), u"Filter");
  // The name goes into the filter quoted as the object model quotes a
  // value, so that a name holding a quote, " OR " or a wildcard finds only
  // itself.
  PutProperty(filter.AsObject(), u"Filter",
              Variant::Text(qv::text::Utf16ToUtf8(qv::shared::QuoteFilterText(qv::text::Utf8ToUtf16(name)))),
              {Variant::Text("TS_NAME")});
  const Variant list = CallMethod(filter.AsObject(), u"NewList");
  // A miss is not cached: a test created later is found by the next call.
  if (GetProperty(list.AsObject(), u"Count").AsInt() < 1) return kResultFailed;
  // Items are counted from 1; should several match, the first is taken.
  const Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(1)});
  const long id = GetProperty(item.AsObject(), u"ID").AsInt();
  tests.Store(entry, std::to_string(id));
  if (test_id) *test_id = static_cast<std::int32_t>(id);
  return kResultOk;
}

// The text serves as the key for the translation. Needs no connection, so the answer is the same
// whether or not the host is connected.
std::int32_t NotSupportedEx(const char* what, char* message) {
  Message(message, qv::shared::Translate(what));
  return kResultFailed;
}

VARIANT& Raw(QvVariant* value) { return *reinterpret_cast<VARIANT*>(value); }

}  // namespace
}  // namespace qv::flatapi

extern "C" {

// Hands out the process's own connection. With none held the result is still 0 and the variant is
// empty, so the host must look at its type.
int32_t GetQvConnection(QvVariant* connection) {
  return qv::flatapi::RunGuarded("GetQvConnection", [connection]() -> int32_t {
    if (!connection) return kResultOk;
    VARIANT& out = qv::flatapi::Raw(connection);
    // Overwrites the variant without releasing what it held; the host must pass one that owns
    // nothing.
    VariantInit(&out);
    if (const CComPtr<IDispatch> held = ProcessState::Instance().HeldConnection()) {
      out.vt = VT_DISPATCH;
      out.pdispVal = held.get();
      // The host gets a reference of its own, to be released by clearing the variant; the one in
      // held goes at the end of this block.
      held->AddRef();
    }
    return kResultOk;
  });
}

// Up to and including 720 the process's held connection is handed out, after that the one
// ExConnection keeps. Unlike GetQvConnection, a missing held connection gives 2. A null argument
// is allowed and hands nothing over.
int32_t GetQvConnectionEx(QvVariant* connection) {
  return qv::flatapi::RunGuarded("GetQvConnectionEx", [connection]() -> int32_t {
    ProcessState& state = ProcessState::Instance();
    CComPtr<IDispatch> handed;
    if (state.ServerVersion() <= 720) {
      handed = state.HeldConnection();
      if (!handed) return kResultFailed;
    } else {
      handed = qv::flatapi::ExConnection::Instance().Get();
    }
    if (connection) {
      VARIANT& out = qv::flatapi::Raw(connection);
      VariantInit(&out);
      out.vt = VT_DISPATCH;
      out.pdispVal = handed.get();
      handed->AddRef();
    }
    return kResultOk;
  });
}

int32_t SetQvConnection(QvVariant connection) {
  return qv::flatapi::RunGuarded("SetQvConnection", [&connection]() -> int32_t {
    ProcessState& state = ProcessState::Instance();
    if (state.LegacyMode()) return kResultFailed;
    // An existing connection is never replaced by this call.
    if (state.ConnectionHeld()) {
      qv::flatapi::SetTranslatedError("Connection already exists");
      return kResultFailed;
    }
    // A copy of the host's value: the host keeps its own reference.
    VARIANT copy;
    // VariantCopy clears its destination first, so it must not find uninitialised memory there.
    VariantInit(&copy);
    const HRESULT hr = VariantCopy(&copy, &qv::flatapi::Raw(&connection));
    const Variant given = Variant::Adopt(copy);
    if (FAILED(hr)) throw qv::flatapi::AutomationError(hr, qv::text::Utf16ToUtf8(qv::HResultMessage(hr)));
    // A value that is not an object holds null, and the result is still 0.
    state.HoldConnection(given.IsObject() ? given.AsObject() : nullptr);
    return kResultOk;
  });
}

int32_t QvAPI_LoadTestEx(int32_t test_id, const char* filter, int32_t, int32_t flags, int32_t* size, char* path,
                         uint32_t* cookie, char* message) {
  const char* kName = "LoadTestEx";
  return qv::flatapi::RunEx("QvAPI_LoadTestEx", message, [&]() -> int32_t {
    qv::flatapi::LogExportStarted(kName);
    // Logs the folder the host asked for; the line after the load reads the same buffer, which by
    // then holds the answered folder if the load succeeded.
    qv::flatapi::LogLine("TestKey = " + std::to_string(test_id) + " Filter = " + qv::flatapi::Text(filter) +
                         " Download is " + ((flags & 2) ? "async" : "sync") + " TestPath = " +
                         qv::flatapi::CallerPath(path, size));
    int32_t result = kResultFailed;
    // The end of the call is logged on both ways out; the exception then goes on to RunEx for the
    // message and the result.
    try {
      result = qv::flatapi::LoadTest(test_id, filter, flags, size, path, cookie, message);
    } catch (...) {
      qv::flatapi::LogLine("TestPatch = " + qv::flatapi::CallerPath(path, size));
      qv::flatapi::LogExportEnded(kName);
      throw;
    }
    qv::flatapi::LogLine("TestPatch = " + qv::flatapi::CallerPath(path, size));
    qv::flatapi::LogExportEnded(kName);
    return result;
  });
}

int32_t QvAPI_SaveTestEx(int32_t test_id, const char* filter, int32_t, const char* client_folder, int32_t flags,
                         uint32_t* cookie, char* message) {
  return qv::flatapi::RunEx("QvAPI_SaveTestEx", message, [&] {
    return qv::flatapi::SaveTest(test_id, filter, client_folder, flags, cookie, message);
  });
}

// Refused whatever the arguments: only the message is written, while the path, the size and the
// cookie stay as the host left them.
int32_t QvAPI_LoadResultEx(int32_t, int32_t, const char*, int32_t, int32_t, int32_t*, char*, uint32_t*,
                           char* message) {
  return qv::flatapi::RunEx("QvAPI_LoadResultEx", message,
                            [&] { return qv::flatapi::NotSupportedEx("QvAPI_LoadResultEx is not supported", message); });
}

int32_t QvAPI_SaveResultEx(int32_t, int32_t, const char*, int32_t, const char*, int32_t, uint32_t*, char* message) {
  return qv::flatapi::RunEx("QvAPI_SaveResultEx", message,
                            [&] { return qv::flatapi::NotSupportedEx("QvAPI_SaveResultEx is not supported", message); });
}

// Takes the cookie of a background QvAPI_LoadTestEx or QvAPI_SaveTestEx alike.
int32_t QvAPI_GetLoadProgressEx(uint32_t cookie, int32_t* first, int32_t* second, int32_t* finished, char* message) {
  return qv::flatapi::RunEx("QvAPI_GetLoadProgressEx", message,
                            [&] { return qv::flatapi::LoadProgress(cookie, first, second, finished, message); });
}

int32_t QvAPI_StopLoadEx(uint32_t cookie, char* message) {
  return qv::flatapi::RunEx("QvAPI_StopLoadEx", message, [&] { return qv::flatapi::StopLoad(cookie, message); });
}

int32_t QvAPI_FindTestBySubjectPathEx(const char* path, int32_t* test_id, char* message) {
  return qv::flatapi::RunEx("QvAPI_FindTestBySubjectPathEx", message,
                            [&] { return qv::flatapi::FindTest(path, test_id, message); });
}

}  // extern "C"
