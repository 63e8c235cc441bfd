/*
 * Creates tests and translates between test ids, their file folders and their tree folders,
 * through late-bound calls on the object model. The caller's path mode and ProcessLanOnlyMode
 * choose between two roads, client paths or server paths, and the server road may map paths for a
 * Unix server. The searches let a server-side filter narrow the list, then compare paths or names
 * here and answer with the first match. Creating a test on the client road also remembers its
 * path, which the later lookups try before they ask further.
 */
#include "flatapi/test_family/test_routines.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "flatapi/entity_model/entity_access.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/entity_lookup.h"
#include "flatapi/lookups/test_paths.h"
#include "flatapi/paths/lan_only_mode.h"
#include "flatapi/paths/path_resolution.h"
#include "flatapi/state/process_state.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "shared/files/file_methods.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/filter_quote.h"
#include "shared/text/newline.h"
#include "shared/text/translate.h"

namespace qv::flatapi {
namespace {

constexpr long kDuplicateName = 1055;

Variant Member(IDispatch* object, std::u16string_view name, std::initializer_list<Variant> index = {}) {
  return GetObjectProperty(object, name, index);
}

Variant TestsOf(IDispatch* connection) { return Member(connection, u"TestFactory"); }

// A node id below 1 means no particular folder, and the connection's own factory serves. Otherwise
// the factory comes from the node, so that a test added through it belongs to that folder.
Variant FactoryFor(IDispatch* connection, long node_id) {
  if (node_id < 1) return TestsOf(connection);
  const Variant tree = Member(connection, u"TreeManager");
  const Variant node = Member(tree.AsObject(), u"NodeById", {Variant::Int(node_id)});
  return Member(node.AsObject(), u"TestFactory");
}

std::string NodePath(IDispatch* connection, long node_id) {
  const Variant tree = Member(connection, u"TreeManager");
  return GetProperty(tree.AsObject(), u"NodePath", {Variant::Int(node_id)}).AsText();
}

// Runs the creation calls; a name the folder holds already becomes the
// API's own message.
template <class Work>
void TellDuplicateName(Work&& work) {
  try {
    work();
  } catch (const AutomationError& failure) {
    // Only the low 16 bits carry the error number: 0x8004041F masks to 0x041F, which is 1055. Any
    // other failure is rethrown unchanged.
    if ((static_cast<unsigned long>(failure.Code()) & 0xFFFFu) != kDuplicateName) throw;
    throw qv::shared::Exception(qv::shared::Translate("Duplicate test name"));
  }
}

// The fields are only set here; the caller has to call Post afterwards.
void WriteCreationFields(const Variant& test, const TestRequest& request) {
  // The status is the product's own word, not the user's language.
  PutProperty(test.AsObject(), u"Field", Variant::Text(qv::shared::ReplaceTitlesAndNewLines(std::string("Design"))),
              {Variant::Text("TS_STATUS")});
  PutProperty(test.AsObject(), u"Field", Variant::Text(request.type), {Variant::Text("TS_TYPE")});
  PutProperty(test.AsObject(), u"Field", Variant::Text(request.tester), {Variant::Text("TS_RESPONSIBLE")});
}

// The client road needs both the caller's wish and a LAN-only mode of exactly 0; any other mode
// gives server paths whatever the caller asked for.
bool ClientPathsWanted(long path_mode, int lan_only) { return path_mode == kPathModeClient && lan_only == 0; }

std::string ClientPathOf(IDispatch* connection, long id) {
  const Variant tests = TestsOf(connection);
  const Variant test = Member(tests.AsObject(), u"Item", {Variant::Int(id)});
  const Variant storage = Member(test.AsObject(), u"ExtendedStorage");
  return GetProperty(storage.AsObject(), u"ClientPath").AsText();
}

// Paths change only when the LAN-only mode is 1 and the server was detected as Unix; otherwise the
// text is returned as given.
std::string ServerPathForCaller(std::string path, int lan_only) {
  const CPathResolution& mapping = CPathResolution::Instance();
  if (lan_only == 1 && mapping.IsUnixServer()) path = mapping.ServerToClientPath(path);
  return path;
}

// A server's network path names no folder of this machine: its folders are
// the server's to make, and handing one to the local file system would make
// folders below this machine's root instead.
bool IsNetworkPath(std::string_view path) {
  // Either slash counts in either place, so "\\srv\share" and "//srv/share" are both network
  // paths.
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

// The path up to its last separator (without it).
std::string ParentOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

// The parent folder made with every missing level; raises when it cannot
// be.
void MakeParent(std::string_view path) {
  if (IsNetworkPath(path)) return;
  // The trailing backslash has to go first: "C:\a\b\" must give "C:\a", while cutting at its last
  // separator would give "C:\a\b", the folder itself.
  const std::string parent = ParentOf(qv::shared::RemoveTrailingBackslash(path));
  // A bare name has no parent to make.
  if (parent.empty()) return;
  if (!qv::shared::ForceDirectories(parent)) {
    throw qv::shared::Exception(qv::shared::TranslateFmt("Cannot create folder %s", {parent}));
  }
}

// The new test's folder left for the tool to make: removed when empty, its
// parent made. Failures are of no concern to the caller.
void TidyNewTestFolder(std::string_view path) {
  if (IsNetworkPath(path) || path.empty()) return;
  std::error_code ignored;
  const std::filesystem::path folder(qv::sys::ToNativePath(qv::shared::RemoveTrailingBackslash(path)));
  // The emptiness check keeps a folder that already holds files. With an error code passed in,
  // these calls report a failure as false instead of raising, and the folder then stays.
  if (std::filesystem::is_directory(folder, ignored) && std::filesystem::is_empty(folder, ignored)) {
    std::filesystem::remove(folder, ignored);
  }
  try {
    MakeParent(path);
  } catch (const std::exception&) {
  }
}

// QuoteFilterText works on UTF-16, hence the conversion there and back.
std::string Quoted(std::string_view name) {
  return qv::text::Utf16ToUtf8(qv::shared::QuoteFilterText(qv::text::Utf8ToUtf16(name)));
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  // A tail longer than the text cannot match, and the subtraction below would wrap around.
  if (tail.size() > text.size()) return false;
  return qv::shared::UpperCaseDBCS(text.substr(text.size() - tail.size())) == qv::shared::UpperCaseDBCS(tail);
}

// Digits alone are accepted: an empty text, a sign or a blank gives `otherwise`, so "-5" is not
// read as a number.
long NumberOr(std::string_view text, long otherwise) {
  if (text.empty() || text.size() > 10) return otherwise;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return otherwise;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The object model's lists take no folder path: the tests whose stored
// path (relative to the test repository, or whole) is the folder's are
// listed, and the one whose full path it is answers.
std::optional<long> TestWithServerFolder(IDispatch* connection, const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  std::vector<std::string> stored{folder};
  const std::string repository =
      qv::shared::UpperCaseDBCS(qv::shared::AddTrailingBackslash(GetProperty(connection, u"TestRepository").AsText()));
  // With repository "C:\Repo\" and folder "C:\Repo\x\Login", the second candidate is "x\Login".
  // The prefix is compared in upper case, but the rest is cut from the folder as given, so its
  // case is kept for the filter.
  if (qv::shared::UpperCaseDBCS(folder).rfind(repository, 0) == 0) stored.push_back(folder.substr(repository.size()));
  const Variant tests = TestsOf(connection);
  for (const std::string& path : stored) {
    const Variant filter = Member(tests.AsObject(), u"Filter");
    PutProperty(filter.AsObject(), u"Filter", Variant::Text(Quoted(path)), {Variant::Text("TS_PATH")});
    const Variant list = CallMethod(filter.AsObject(), u"NewList");
    const long count = GetProperty(list.AsObject(), u"Count").AsInt();
    // The object model's lists count from 1, so the last position is count itself.
    for (long i = 1; i <= count; ++i) {
      const Variant item = Member(list.AsObject(), u"Item", {Variant::Int(i)});
      const std::string full = qv::shared::RemoveTrailingBackslash(GetProperty(item.AsObject(), u"FullPath").AsText());
      // The filter only proposes tests; the full path, compared without regard to case, decides.
      if (qv::shared::UpperCaseDBCS(full) == qv::shared::UpperCaseDBCS(folder)) {
        return GetProperty(item.AsObject(), u"ID").AsInt();
      }
    }
  }
  return std::nullopt;
}

}  // namespace

CreatedTest CreateTest(IDispatch* connection, const TestRequest& request) {
  const Variant factory = FactoryFor(connection, request.nodeId);
  Variant test;
  // Adding, naming and posting share one guard, so a duplicate name reported by any of these steps
  // gets the same message.
  TellDuplicateName([&] {
    test = CallMethod(factory.AsObject(), u"AddItem", {NullVariant()});
    PutProperty(test.AsObject(), u"Name", Variant::Text(request.name));
    WriteCreationFields(test, request);
    CallMethod(test.AsObject(), u"Post");
  });
  CreatedTest created;
  // The id is read once the new test has been posted.
  created.id = GetProperty(test.AsObject(), u"ID").AsInt();
  const int lan_only = ProcessLanOnlyMode();
  std::string path = GetProperty(test.AsObject(), u"FullPath").AsText();
  if (!ClientPathsWanted(request.pathMode, lan_only)) {
    path = ServerPathForCaller(std::move(path), lan_only);
  } else {
    path = ClientPathOf(connection, created.id);
    // TestFolderPath asks CachedTestPath for this id before it turns to the storage.
    RememberTestPath(created.id, path);
  }
  // Runs while path still holds its text; the move into the result comes after.
  TidyNewTestFolder(path);
  created.path = std::move(path);
  return created;
}

CreatedTest CreateTest720(IDispatch* connection, const TestRequest& request) {
  const Variant factory = FactoryFor(connection, request.nodeId);
  Variant test;
  TellDuplicateName([&] { test = CallMethod(factory.AsObject(), u"AddItem", {Variant::Text(request.name)}); });
  WriteCreationFields(test, request);
  CreatedTest created;
  // Here the id is needed before Post, because the path stored with the test is built from it.
  created.id = GetProperty(test.AsObject(), u"ID").AsInt();
  const std::string name = GetProperty(test.AsObject(), u"Name").AsText();
  // For id 12 and name "LoginCheckout" the two folder names start as "qv_12" and "LoginChe", the
  // first 8 characters, before ReplaceNonAlphaNumeric treats them.
  std::string path = qv::shared::AddTrailingBackslash(GetProperty(connection, u"TestRepository").AsText()) +
                     qv::shared::ReplaceNonAlphaNumeric("qv_" + std::to_string(created.id)) + "\\" +
                     qv::shared::ReplaceNonAlphaNumeric(qv::shared::LeftStrDBCS(name, 8));
  // TS_PATH takes the repository path, so it is written before path may be replaced by the client
  // path below.
  PutProperty(test.AsObject(), u"Field", Variant::Text(path), {Variant::Text("TS_PATH")});
  CallMethod(test.AsObject(), u"Post");
  if (ClientPathsWanted(request.pathMode, ProcessLanOnlyMode())) {
    path = ClientPathOf(connection, created.id);
    RememberTestPath(created.id, path);
  }
  // Unlike the tidying in CreateTest, a parent folder that cannot be made raises here.
  MakeParent(path);
  created.path = std::move(path);
  return created;
}

std::optional<std::string> TestFolderPath(IDispatch* connection, long path_mode, long key) {
  const Variant tests = TestsOf(connection);
  const Variant test = EntityByKey(tests.AsObject(), key);
  // A variant can be of object type and still hold a null pointer, so both are checked before the
  // test is used.
  if (!test.IsObject() || !test.AsObject()) return std::nullopt;
  const int lan_only = ProcessLanOnlyMode();
  std::string path;
  if (!ClientPathsWanted(path_mode, lan_only)) {
    if (HasVersionControl(test)) {
      const Variant vcs = Member(test.AsObject(), u"VCS");
      // The refresh comes before FullPath is read, so the path reflects the refreshed state.
      CallMethod(vcs.AsObject(), u"Refresh");
    }
    path = ServerPathForCaller(GetProperty(test.AsObject(), u"FullPath").AsText(), lan_only);
  } else {
    path = CachedTestPath(key);
    // Only a path missing from the cache costs the storage call and has its parent folder made.
    if (path.empty()) {
      const Variant storage = Member(test.AsObject(), u"ExtendedStorage");
      path = GetProperty(storage.AsObject(), u"ClientPath").AsText();
      MakeParent(path);
    }
  }
  VUserFolder(test, path);
  return qv::shared::RemoveTrailingBackslash(path);
}

std::optional<long> FindTestByFolderPath(IDispatch* connection, long path_mode, std::string_view path) {
  const int lan_only = ProcessLanOnlyMode();
  if (!ClientPathsWanted(path_mode, lan_only)) {
    std::string server = qv::shared::MappedPathToUNC(path);
    const CPathResolution& mapping = CPathResolution::Instance();
    // The mapped drive is resolved to its network path first, and that path is then translated to
    // the server's own form.
    if (lan_only == 1 && mapping.IsUnixServer()) server = mapping.ClientToServerPath(server);
    return TestWithServerFolder(connection, qv::shared::RemoveTrailingBackslash(server));
  }
  const long cached = TestIdFromCachedPath(path);
  // A negative number means the cache does not know the path; the key is then parsed from the path
  // itself.
  if (cached >= 0) return cached;
  return KeyFromClientPath(path, GetProperty(connection, u"ProjectName").AsText());
}

// Looks for four neighbouring parts: one ending in "@" and the project, then "TEST", then one
// ending in the key, then the key alone. With project "Web", "C:\tmp\srv@Web\TEST\qv_12\12"
// matches at "srv@Web" and gives 12.
std::optional<long> KeyFromClientPath(std::string_view path, std::string_view project) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t cut = path.find('\\', start);
    // Empty parts are kept, so a doubled backslash shifts the later parts and breaks a match
    // across it.
    parts.push_back(path.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  if (project.empty()) return std::nullopt;
  // Three more parts must follow part i; the bound keeps the indexes below within the vector, and
  // a path of fewer than four parts gives nothing.
  for (std::size_t i = 0; i + 3 < parts.size(); ++i) {
    const std::string_view part = parts[i];
    // The part must be longer than the project name, otherwise the index of the "@" before it
    // would wrap around.
    if (!EndsWithNoCase(part, project) || part.size() <= project.size()) continue;
    // Without this check a part "MyWeb" would pass for project "Web".
    if (part[part.size() - project.size() - 1] != '@') continue;
    if (qv::shared::UpperCaseDBCS(parts[i + 1]) != "TEST") continue;
    const long key = NumberOr(parts[i + 3], -1);
    // Covers both a part that is no number, read as -1, and a key of 0. Each failed check moves
    // on, since a later part may still match.
    if (key <= 0) continue;
    if (!EndsWithNoCase(parts[i + 2], std::to_string(key))) continue;
    return key;
  }
  return std::nullopt;
}

namespace {

// The tests named so, in the order the server lists them: the name goes
// into the filter quoted, so it selects only itself.
Variant TestsNamed(IDispatch* connection, std::string_view name) {
  const Variant tests = TestsOf(connection);
  const Variant filter = Member(tests.AsObject(), u"Filter");
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(Quoted(name)), {Variant::Text("TS_NAME")});
  return CallMethod(filter.AsObject(), u"NewList");
}

// The folder of a listed test, by its node id; none outside every folder.
std::optional<std::string> FolderOf(IDispatch* connection, const Variant& test) {
  const Variant node = GetProperty(test.AsObject(), u"Field", {Variant::Text("TS_SUBJECT")});
  // An empty or null field means that the test lies in no folder.
  if (node.IsEmpty() || node.Raw().vt == VT_NULL) return std::nullopt;
  // The field may hold the folder's node object or its plain id; both end as a number.
  const long id = node.IsObject() ? GetProperty(node.AsObject(), u"NodeID").AsInt() : node.AsInt();
  if (id <= 0) return std::nullopt;
  try {
    return NodePath(connection, id);
  } catch (const AutomationError&) {
    // A folder the tree does not hold.
    return std::nullopt;
  }
}

// The first listed test whose folder passes.
template <class Wanted>
std::optional<long> FirstIn(IDispatch* connection, const Variant& list, Wanted&& wanted) {
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  for (long i = 1; i <= count; ++i) {
    const Variant item = Member(list.AsObject(), u"Item", {Variant::Int(i)});
    // Each folder is fetched only when its test is reached, so an early match spares the calls for
    // the rest. Among several matches the list's order decides.
    if (wanted(FolderOf(connection, item))) return GetProperty(item.AsObject(), u"ID").AsInt();
  }
  return std::nullopt;
}

}  // namespace

// The object model's filter takes no folder path for a test's folder (nor
// its list a text for the tests outside every folder), so the tests of the
// name are listed and their folders compared here: the folder itself or
// one below it.
std::optional<long> FindTestInFolder(IDispatch* connection, std::string_view folder_path, std::string_view name) {
  const std::string folder = qv::shared::UpperCaseDBCS(folder_path);
  return FirstIn(connection, TestsNamed(connection, name), [&](const std::optional<std::string>& path) {
    // A test without a folder cannot lie in the one asked for.
    if (!path) return false;
    const std::string upper = qv::shared::UpperCaseDBCS(*path);
    // The backslash check stops at a whole folder name: for "Subject\A", "Subject\A\B" passes and
    // "Subject\AB" does not. The folder path must therefore come without a trailing backslash.
    return upper == folder || (upper.size() > folder.size() && upper.compare(0, folder.size(), folder) == 0 &&
                               upper[folder.size()] == '\\');
  });
}

std::optional<long> FindUnattachedTest(IDispatch* connection, std::string_view name) {
  // The names compare exactly: the filter's may not.
  const Variant list = TestsNamed(connection, name);
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  for (long i = 1; i <= count; ++i) {
    const Variant item = Member(list.AsObject(), u"Item", {Variant::Int(i)});
    // The name is compared before FolderOf, which may cost further calls to the server.
    if (GetProperty(item.AsObject(), u"Name").AsText() != name) continue;
    // No folder also covers a node that the tree could not resolve, since FolderOf answers both
    // cases alike.
    if (!FolderOf(connection, item)) return GetProperty(item.AsObject(), u"ID").AsInt();
  }
  return std::nullopt;
}

std::optional<std::string> TestSubjectPath(IDispatch* connection, long key) {
  const Variant tests = TestsOf(connection);
  const Variant test = EntityByKey(tests.AsObject(), key);
  if (!test.IsObject() || !test.AsObject()) return std::nullopt;
  // The field gives the folder's node; a value that is its id is taken as
  // it is.
  const Variant node = GetProperty(test.AsObject(), u"Field", {Variant::Text("TS_SUBJECT")});
  const long node_id = node.IsObject() ? GetProperty(node.AsObject(), u"NodeID").AsInt() : node.AsInt();
  // Here an automation error from the tree reaches the caller, where FolderOf would answer
  // nothing.
  return NodePath(connection, node_id);
}

}  // namespace qv::flatapi
