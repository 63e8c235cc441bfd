// Single files of the project reached without a test or run transfer:
// copies between a local folder and a project folder named by a tag, the
// subject-tree item that carries an attachment of a given name, and a walk
// of a test's stored files. QvAPI_FindAttachEx keeps the owner it found
// for the attachment lock exports.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/module/attach_lock_owner.h"
#include "flatapi/module/subject_owner.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/files/containment.h"
#include "shared/files/file_methods.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

constexpr int kFilesFrom = 720;
constexpr int kAttachFolderOf720 = 720;

bool Unsupported(std::string_view message) {
  if (ApiVersion() >= kFilesFrom) return false;
  SetTranslatedError(message);
  return true;
}

std::string DirectoryPath(IDispatch* connection, long kind) {
  return GetProperty(connection, u"DirectoryPath", {Variant::Int(kind)}).AsText();
}

// Whether the text after a tag steps out of the tagged folder, by the one
// containment rule every outside text joined to a folder passes (one
// separator after the tag is the join's own).
bool LeavesFolder(std::string_view rest) {
  if (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
  return qv::sys::CheckRelativePath(rest) != qv::sys::PathRefusal::kNone;
}

// The server path with its folder tag (exact spelling, at the very start)
// replaced; a text without one goes to the server as it is, and the server
// decides what it may reach.
std::string ServerPathOf(IDispatch* connection, std::string_view path) {
  static constexpr std::string_view kTests = "[QvTestsDir]";
  static constexpr std::string_view kAttach = "[QvAttachDir]";
  static constexpr std::string_view kProject = "[QvProjectDir]";
  std::string folder;
  std::string_view rest;
  if (path.substr(0, kTests.size()) == kTests) {
    folder = DirectoryPath(connection, 2);
    rest = path.substr(kTests.size());
  } else if (path.substr(0, kAttach.size()) == kAttach) {
    folder = ProcessState::Instance().ServerVersion() == kAttachFolderOf720
                 ? qv::shared::AddTrailingBackslash(DirectoryPath(connection, 0)) + "Attach"
                 : DirectoryPath(connection, 3);
    rest = path.substr(kAttach.size());
  } else if (path.substr(0, kProject.size()) == kProject) {
    folder = DirectoryPath(connection, 0);
    rest = path.substr(kProject.size());
  } else {
    return std::string(path);
  }
  // The tag names a folder of the project: what follows it stays inside.
  if (LeavesFolder(rest)) {
    throw qv::shared::Exception(qv::shared::Translate("The path leaves the tagged folder") + ": " +
                                std::string(path));
  }
  if (rest.empty()) return folder;
  return qv::shared::AddTrailingBackslash(folder) + std::string(rest);
}

int32_t CopyFiles(std::string_view export_name, std::string_view not_supported, const char* client_folder,
                  const char* server_path, const char* filter, const char16_t* transfer) {
  return RunGuarded(export_name, [&]() -> int32_t {
    if (Unsupported(not_supported)) return kResultFailed;
    return RunConnected(export_name, [&](IDispatch* connection) -> int32_t {
      const std::string server = ServerPathOf(connection, CallerText(server_path));
      // Held for this call only; the transfer slot of test loads is not
      // involved.
      const Variant storage = GetObjectProperty(connection, u"ExtendedStorage");
      PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(CallerText(client_folder)));
      PutProperty(storage.AsObject(), u"ServerPath", Variant::Text(server));
      CallMethod(storage.AsObject(), transfer, {Variant::Text(CallerText(filter)), Variant::Bool(true)});
      return kResultOk;
    });
  });
}

// Bit 1 alone: folders; bit 2 alone: tests; both or none: either.
long OwnerKind(uint8_t flags) {
  const bool folders = (flags & 1) != 0;
  const bool tests = (flags & 2) != 0;
  if (folders && !tests) return kOwnerFolder;
  if (tests && !folders) return kOwnerTest;
  return -1;
}

std::vector<std::string> SplitPaths(std::string_view list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t stop = list.find('^', start);
    parts.emplace_back(list.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
    if (stop == std::string_view::npos) return parts;
    start = stop + 1;
  }
}

struct Found {
  std::size_t position = 0;
  long id = 0;
  Variant owner;
};

// The first path of the list whose owner carries a file attachment of
// that name.
bool FindFile(IDispatch* connection, const std::vector<std::string>& paths, std::string_view name, uint8_t flags,
              bool narrow, Found& found) {
  const std::string wanted = qv::shared::UpperCaseDBCS(name);
  for (std::size_t p = 0; p < paths.size(); ++p) {
    long kind = OwnerKind(flags);
    const Variant owner = OwnerBySubjectPath(connection, paths[p], kind);
    if (!owner.IsObject() || !owner.AsObject()) continue;
    const Variant attachments = GetObjectProperty(owner.AsObject(), u"Attachments");
    const Variant filter = GetObjectProperty(attachments.AsObject(), u"Filter");
    PutProperty(filter.AsObject(), u"Filter", Variant::Text("File"), {Variant::Text("CR_REF_TYPE")});
    if (narrow && PlainName(name)) {
      PutProperty(filter.AsObject(), u"Filter", Variant::Text("*" + std::string(name) + "*"),
                  {Variant::Text("CR_REFERENCE")});
    }
    const Variant list = CallMethod(filter.AsObject(), u"NewList");
    const long count = GetProperty(list.AsObject(), u"Count").AsInt();
    for (long i = 1; i <= count; ++i) {
      const Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
      const std::string item_name = GetProperty(item.AsObject(), u"Name", {Variant::Int(1)}).AsText();
      if (qv::shared::UpperCaseDBCS(FilePart(item_name)) != wanted) continue;
      found.position = p;
      found.id = GetProperty(item.AsObject(), u"ID").AsInt();
      found.owner = owner;
      return true;
    }
  }
  return false;
}

int32_t FindAttachment(std::string_view export_name, const char* path_list, const char* file_name, uint8_t flags,
                       char* path, int32_t* path_size, int32_t* path_index, int32_t* attachment_key, bool ex) {
  return RunGuarded(export_name, [&]() -> int32_t {
    if (Unsupported(std::string(export_name) + " is not supported")) return kResultFailed;
    ProcessState& state = ProcessState::Instance();
    state.ClearLastErrorText();
    if (!path || !path_size) return kResultFailed;
    const CComPtr<IDispatch> connection = state.HeldConnection();
    if (!connection) return kResultNoConnection;
    if (ex) SetOut(attachment_key, 0);
    const std::vector<std::string> paths = SplitPaths(CallerText(path_list));
    Found found;
    if (!FindFile(connection.get(), paths, CallerText(file_name), flags, ex, found)) {
      if (*path_size > 0) path[0] = '\0';
      *path_size = 2;
      return kResultOk;
    }
    const std::string& part = paths[found.position];
    if (*path_size > 0) CopyToCaller(path, part, static_cast<std::size_t>(*path_size) - 1);
    *path_size = static_cast<int32_t>(part.size() + 1);
    SetOut(path_index, static_cast<long>(found.position));
    if (ex) {
      SetOut(attachment_key, found.id);
      AttachLockOwner::Instance().Keep(found.owner.AsObject());
    }
    return kResultOk;
  });
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_SaveFile(const char* client_folder, const char* server_path, const char* filter) {
  return CopyFiles("QvAPI_SaveFile", "SaveFile is not supported", client_folder, server_path, filter, u"Save");
}

int32_t QvAPI_LoadFile(const char* client_folder, const char* server_path, const char* filter) {
  return CopyFiles("QvAPI_LoadFile", "LoadFile is not supported", client_folder, server_path, filter, u"Load");
}

int32_t QvAPI_FindAttach(const char* path_list, const char* file_name, uint8_t flags, char* path,
                         int32_t* path_size, int32_t* path_index) {
  return FindAttachment("QvAPI_FindAttach", path_list, file_name, flags, path, path_size, path_index, nullptr, false);
}

int32_t QvAPI_FindAttachEx(const char* path_list, const char* file_name, uint8_t flags, char* path,
                           int32_t* path_size, int32_t* path_index, int32_t* attachment_key) {
  return FindAttachment("QvAPI_FindAttachEx", path_list, file_name, flags, path, path_size, path_index,
                        attachment_key, true);
}

int32_t QvAPI_FindTestFile(int32_t test_key, int32_t unused_1, int32_t unused_2, int32_t unused_3) {
  (void)unused_1;
  (void)unused_2;
  (void)unused_3;
  static constexpr char kName[] = "QvAPI_FindTestFile";
  return RunGuarded(kName, [&]() -> int32_t {
    if (Unsupported("QvAPI_FindTestFile is not supported")) return kResultFailed;
    return RunConnected(kName, [&](IDispatch* connection) -> int32_t {
      const Variant tests = GetObjectProperty(connection, u"TestFactory");
      const Variant test = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(test_key)});
      const Variant storage = GetObjectProperty(test.AsObject(), u"ExtendedStorage");
      const Variant root = GetObjectProperty(storage.AsObject(), u"Root");
      const Variant items = GetObjectProperty(root.AsObject(), u"items");
      const long count = GetProperty(items.AsObject(), u"count").AsInt();
      // Each name is read, so a storage that cannot list its files fails
      // here; nothing is handed back.
      for (long i = 1; i <= count; ++i) {
        const Variant item = GetObjectProperty(items.AsObject(), u"Item", {Variant::Int(i)});
        (void)GetProperty(item.AsObject(), u"name");
      }
      return kResultOk;
    });
  });
}

}  // extern "C"
