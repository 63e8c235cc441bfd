// Attachments of test-plan folders and tests, the owner named by its
// subject path and the attachment by its file name: added, copied between
// the server and the local attachment folder, and their local paths told.
// Transfers take the process's one storage slot, like the loads and saves
// of tests.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/call_log/call_log.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/module/subject_owner.h"
#include "flatapi/paths/lan_only_mode.h"
#include "flatapi/paths/path_resolution.h"
#include "flatapi/paths/path_tag.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "flatapi/transfers/caller_path.h"
#include "flatapi/transfers/storage_calls.h"
#include "flatapi/transfers/storage_slot.h"
#include "flatapi/transfers/transfer_steps.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "platform/locks/ranked.h"
#include "shared/files/file_methods.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/string_routines.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

constexpr int kAttachFrom = 750;
constexpr int kSaveReportsFailuresFrom = 800;
constexpr long kOwnerGuiFiles = 2;
constexpr int32_t kAsynchronousUpload = 4;
constexpr int32_t kSynchronousUpload = 1;

void LogLine(const std::string& line) { CallLog().Log(line); }

bool Unsupported(std::string_view export_name) {
  if (ApiVersion() >= kAttachFrom) return false;
  SetTranslatedError(std::string(export_name) + " is not supported");
  return true;
}

// The local attachment folder: the connection's extended storage's folder,
// "Attach" and the host program's name up to its first full stop. Made on
// first use and kept while the library is loaded.
std::string AttachFolder(IDispatch* connection) {
  static qv::locks::Mutex mutex{qv::locks::Rank::kLeaf, "flat API attachment folder"};
  static std::string folder;  // under mutex
  {
    std::lock_guard guard(mutex);
    if (!folder.empty()) return folder;
  }
  const Variant storage = GetObjectProperty(connection, u"ExtendedStorage");
  const std::string program = HostProgramName();
  const std::string made = qv::shared::AddTrailingBackslash(GetProperty(storage.AsObject(), u"ClientPath").AsText()) +
                           "Attach\\" + program.substr(0, program.find('.'));
  std::lock_guard guard(mutex);
  if (folder.empty()) folder = made;
  return folder;
}

std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = names.find(',', start);
    parts.emplace_back(names.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

// The names the attachment storage knows the files by: each name with the
// owner's prefix ("ALL_LISTS_<node>_" for a folder, "TEST_<id>_" for a
// test); no names means all of the owner's.
std::string AttachmentFilter(const Variant& owner, long kind, const char* names) {
  std::string prefix;
  if (kind == kOwnerFolder) {
    prefix = "ALL_LISTS_" + GetProperty(owner.AsObject(), u"NodeID").AsText() + "_";
  } else if (kind == kOwnerTest) {
    prefix = "TEST_" + GetProperty(owner.AsObject(), u"ID").AsText() + "_";
  }
  if (!names) return prefix + "*.*";
  if (prefix.empty()) return names;
  std::string filter;
  for (const std::string& name : SplitNames(names)) {
    if (!filter.empty()) filter += ',';
    filter += prefix + name;
  }
  return filter;
}

Variant Owner(IDispatch* connection, const char* subject_path, long& kind) {
  return OwnerBySubjectPath(connection, CallerText(subject_path), kind);
}

bool IsOwner(const Variant& owner) { return owner.IsObject() && owner.AsObject(); }

// The owner's attachment storage, held by the slot, its folder the local
// attachment folder.
Variant HeldStorage(IDispatch* connection, const Variant& owner) {
  const Variant attachments = GetObjectProperty(owner.AsObject(), u"Attachments");
  const Variant storage = GetObjectProperty(attachments.AsObject(), u"AttachmentStorage");
  StorageSlot::Instance().Hold(storage.AsObject());
  PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(AttachFolder(connection)));
  return storage;
}

// The file names of the owner's attachments, in lower case.
std::vector<std::string> AttachmentNames(const Variant& owner) {
  const Variant attachments = GetObjectProperty(owner.AsObject(), u"Attachments");
  const Variant list = CallMethod(attachments.AsObject(), u"NewList", {Variant::Text("")});
  CallMethod(list.AsObject(), u"Refresh");
  std::vector<std::string> names;
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  for (long i = 1; i <= count; ++i) {
    const Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
    names.push_back(
        qv::shared::LowerCaseDBCS(FilePart(GetProperty(item.AsObject(), u"Name", {Variant::Int(1)}).AsText())));
  }
  return names;
}

// The first attachment of the owner whose file name is `name` (any case),
// the list narrowed by the server where the name allows; empty when none.
Variant AttachmentNamed(const Variant& owner, std::string_view name) {
  const Variant attachments = GetObjectProperty(owner.AsObject(), u"Attachments");
  const Variant filter = GetObjectProperty(attachments.AsObject(), u"Filter");
  PutProperty(filter.AsObject(), u"Filter", Variant::Text("File"), {Variant::Text("CR_REF_TYPE")});
  if (PlainName(name)) {
    PutProperty(filter.AsObject(), u"Filter", Variant::Text("*" + std::string(name) + "*"),
                {Variant::Text("CR_REFERENCE")});
  }
  const Variant list = CallMethod(filter.AsObject(), u"NewList");
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  LogLine("Build new list of attachments. Size = " + std::to_string(count));
  const std::string wanted = qv::shared::LowerCaseDBCS(name);
  for (long i = 1; i <= count; ++i) {
    Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
    const std::string item_name = GetProperty(item.AsObject(), u"Name", {Variant::Int(1)}).AsText();
    if (qv::shared::LowerCaseDBCS(FilePart(item_name)) == wanted) {
      LogLine("Attachment with name " + std::string(name) + " found");
      return item;
    }
  }
  return {};
}

// The key of an answered path: the subject path without its path tag and
// trailing backslash, the kind and the file name, in lower case.
std::string PathCacheKey(const char* subject_path, long kind, const char* name) {
  const std::string path = qv::shared::RemoveTrailingBackslash(StripPathTag(CallerText(subject_path)));
  return qv::shared::LowerCaseDBCS(path) + "^" + std::to_string(kind) + "^" +
         qv::shared::LowerCaseDBCS(CallerText(name));
}

std::string GuiFilePath(IDispatch* connection, std::string_view name) {
  std::string folder;
  if (LanOnly()) {
    folder = qv::shared::AddTrailingBackslash(GetProperty(connection, u"TestRepository").AsText()) + "GuiFiles\\";
    const CPathResolution& mapping = CPathResolution::Instance();
    if (mapping.IsUnixServer()) folder = mapping.ServerToClientPath(folder);
  } else {
    const Variant tests = GetObjectProperty(connection, u"TestFactory");
    const Variant storage = GetObjectProperty(tests.AsObject(), u"RepositoryStorage");
    folder = qv::shared::AddTrailingBackslash(GetProperty(storage.AsObject(), u"ClientPath").AsText()) + "GuiFiles\\";
  }
  return folder + std::string(name);
}

// The first of the files a transfer of `names` names (`filter`: the stored
// names, in the same order) that is not in the local attachment folder,
// as the host named it; patterns are not looked for.
std::optional<std::string> MissingLocalCopy(const std::string& folder, std::string_view names,
                                            const std::string& filter) {
  const std::vector<std::string> asked = SplitNames(names);
  const std::vector<std::string> stored = SplitNames(filter);
  const std::string base = qv::shared::AddTrailingBackslash(folder);
  for (std::size_t i = 0; i < stored.size() && i < asked.size(); ++i) {
    if (stored[i].find_first_of("*?") != std::string::npos) continue;
    if (!qv::sys::FileExists(qv::sys::ToNativePath(base + stored[i]))) return asked[i];
  }
  return std::nullopt;
}

// The check a load must pass once it has ended: each file in the local
// folder. The storage downloads what the server lists, so a file the
// server lost comes down as nothing and the load reports success; the
// host would then go on without the attachment.
StorageSlot::EndCheck RequireLoaded(std::string folder, std::string names, std::string filter) {
  return [folder = std::move(folder), names = std::move(names), filter = std::move(filter)] {
    if (const std::optional<std::string> missing = MissingLocalCopy(folder, names, filter)) {
      throw qv::shared::Exception(qv::shared::Translate("Attachment doesn't exist in Quorvane") + ": " + *missing);
    }
  };
}

// The frame of the load and save: too old a server, LAN-only mode (the
// tool works on the share itself: nothing to move), no connection, the
// slot taken for the transfer.
template <class Work>
int32_t RunTransfer(const char* export_name, Work&& work) noexcept {
  return RunGuarded(export_name, [&]() -> int32_t {
    if (Unsupported(export_name)) return kResultFailed;
    if (LanOnly()) return kResultOk;
    return RunConnected(export_name, [&](IDispatch* connection) -> int32_t {
      SlotClaim claim;
      if (!claim.Claimed()) return RefuseWhileBusy(true);
      return work(connection, claim);
    });
  });
}

// Out to the host's buffer of *size bytes (see CopyPathOut).
void PathOut(const std::string& path, int32_t* size, char* buffer) { CopyPathOut(path, size, buffer); }

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_LoadAttach(const char* subject_path, int32_t kind, const char* names, int32_t flags) {
  return RunTransfer("QvAPI_LoadAttach", [&](IDispatch* connection, SlotClaim& claim) -> int32_t {
    long owner_kind = kind;
    const Variant owner = Owner(connection, subject_path, owner_kind);
    if (!IsOwner(owner)) {
      SetTranslatedError("Wrong subject path");
      return kResultFailed;
    }
    // Each name of the list must be one of the owner's attachments; the
    // first missing one is named.
    const std::vector<std::string> present = AttachmentNames(owner);
    for (const std::string& name : SplitNames(CallerText(names))) {
      if (std::find(present.begin(), present.end(), qv::shared::LowerCaseDBCS(name)) == present.end()) {
        ProcessState::Instance().SetLastErrorText(qv::shared::Translate("Attachment doesn't exist in Quorvane") +
                                                  ": " + name);
        return kResultFailed;
      }
    }
    const Variant storage = HeldStorage(connection, owner);
    const std::string filter = AttachmentFilter(owner, owner_kind, names);
    const StorageSlot::EndCheck loaded =
        RequireLoaded(AttachFolder(connection), std::string(CallerText(names)), filter);
    // Set before the transfer starts: a host's other thread may follow it
    // to its end at once.
    if (InBackground(flags)) StorageSlot::Instance().CheckAtEnd(loaded);
    LoadFiles(storage.AsObject(), filter, !InBackground(flags));
    if (InBackground(flags)) {
      claim.Keep();
      return kResultOk;
    }
    loaded();
    return kResultOk;
  });
}

int32_t QvAPI_SaveAttach(const char* subject_path, int32_t kind, const char* names, int32_t flags) {
  return RunTransfer("QvAPI_SaveAttach", [&](IDispatch* connection, SlotClaim& claim) -> int32_t {
    Variant owner;
    std::string filter;
    if (!CallerText(subject_path).empty()) {
      long owner_kind = kind;
      owner = Owner(connection, subject_path, owner_kind);
      if (!IsOwner(owner)) {
        SetTranslatedError("Wrong subject path");
        return kResultFailed;
      }
      filter = AttachmentFilter(owner, owner_kind, names);
    } else {
      long root_kind = kOwnerFolder;
      owner = OwnerBySubjectPath(connection, "Subject\\", root_kind);
      if (!IsOwner(owner)) {
        SetTranslatedError("Cannot get Subject root");
        return kResultFailed;
      }
      filter = std::string(CallerText(names));
    }
    // A name with no local copy is sent as nothing while the save reports
    // success: the host would take a change as kept that never left.
    if (names) {
      if (const std::optional<std::string> missing = MissingLocalCopy(AttachFolder(connection), names, filter)) {
        ProcessState::Instance().SetLastErrorText(qv::shared::Translate("File not found") + ": " + *missing);
        return kResultFailed;
      }
    }
    const Variant storage = HeldStorage(connection, owner);
    if (InBackground(flags)) {
      SaveFiles(storage.AsObject(), filter, false);
      claim.Keep();
      return kResultOk;
    }
    if (ApiVersion() < kSaveReportsFailuresFrom) {
      SaveFiles(storage.AsObject(), filter, true);
      return kResultOk;
    }
    return SaveFilesReportingFailures(storage.AsObject(), filter) ? kResultSavedWithFailures : kResultOk;
  });
}

int32_t QvAPI_AddAttach(const char* subject_path, int32_t kind, const char* full_path, const char* description,
                        int32_t flags, int32_t* size, char* name) {
  return RunGuarded("QvAPI_AddAttach", [&]() -> int32_t {
    if (Unsupported("QvAPI_AddAttach")) return kResultFailed;
    LogExportStarted("QvAPI_AddAttach");
    const std::string given_name = name && size && *size > 0 ? CallerPath(name, size) : std::string();
    LogLine("Subjectpath=" + std::string(CallerText(subject_path)));
    LogLine("FullPath=" + std::string(CallerText(full_path)));
    LogLine("NewFileName=" + given_name);
    LogLine("flags=" + std::to_string(flags));
    const int32_t result = RunConnected("QvAPI_AddAttach", [&](IDispatch* connection) -> int32_t {
      const std::string file(CallerText(full_path));
      if (file.empty() || !qv::sys::FileExists(qv::sys::ToNativePath(file))) {
        SetTranslatedError("File not found");
        return kResultFailed;
      }
      SlotClaim claim;
      if (!claim.Claimed()) return RefuseWhileBusy(true);
      long owner_kind = kind;
      const Variant owner = Owner(connection, subject_path, owner_kind);
      if (!IsOwner(owner)) {
        SetTranslatedError("Wrong subject path");
        return kResultFailed;
      }
      const Variant factory = GetObjectProperty(owner.AsObject(), u"Attachments");
      if (!IsOwner(factory)) return kResultFailed;
      const bool background = InBackground(flags);
      if (background) {
        const Variant storage = GetObjectProperty(factory.AsObject(), u"AttachmentStorage");
        StorageSlot::Instance().Hold(storage.AsObject());
      }
      const Variant attachment = CallMethod(
          factory.AsObject(), u"AddItem",
          {Variant::Array({Variant::Text(file), Variant::Int(background ? kAsynchronousUpload : kSynchronousUpload)})});
      const std::size_t cut = file.rfind('\\');
      const std::string local_name = cut == std::string::npos ? file : file.substr(cut + 1);
      bool changed = false;
      if (!given_name.empty() && given_name != local_name) {
        LogLine("renaming");
        CallMethod(attachment.AsObject(), u"Rename", {Variant::Text(given_name)});
        changed = true;
      }
      if (!CallerText(description).empty()) {
        PutProperty(attachment.AsObject(), u"Description", Variant::Text(CallerText(description)));
        changed = true;
      }
      if (changed) CallMethod(attachment.AsObject(), u"Post");
      PathOut(GetProperty(attachment.AsObject(), u"Name", {Variant::Int(1)}).AsText(), size, name);
      if (background) claim.Keep();
      return kResultOk;
    });
    if (result == kResultOk || result == kResultNoConnection) LogExportEnded("QvAPI_Addattach");
    return result;
  });
}

int32_t QvAPI_GetAttachFullPathAndLoad(const char* subject_path, int32_t kind, const char* file_name, int32_t* size,
                                       char* path, unsigned char load, int32_t) {
  constexpr char kName[] = "QvAPI_GetAttachFullPathAndLoad";
  return RunGuarded(kName, [&]() -> int32_t {
    LogExportStarted(kName);
    if (Unsupported(kName)) return kResultFailed;
    const std::string name(CallerText(file_name));
    const int32_t result = RunConnected(kName, [&](IDispatch* connection) -> int32_t {
      if (kind == kOwnerGuiFiles) {
        PathOut(GuiFilePath(connection, name), size, path);
        return kResultOk;
      }
      try {
        NameValueCache& cache = ApiCaches::Instance().attachPaths;
        if (!cache.Exists()) cache.Create();
        const std::string key = PathCacheKey(subject_path, kind, file_name);
        if (!load) {
          if (const std::optional<std::string> cached = cache.Find(key)) {
            PathOut(*cached, size, path);
            LogLine("Found in cache. = " + *cached);
            return kResultOk;
          }
        }
        long owner_kind = kind;
        const Variant owner = Owner(connection, subject_path, owner_kind);
        if (!IsOwner(owner)) {
          ProcessState::Instance().SetLastErrorText("Wrong subject path");
          return kResultFailed;
        }
        CallMethod(owner.AsObject(), u"Refresh");
        const Variant attachment = AttachmentNamed(owner, name);
        if (!IsOwner(attachment)) {
          SetTranslatedError("Attachment not found");
          return kResultFailed;
        }
        const std::string server_file = GetProperty(attachment.AsObject(), u"ServerFileName").AsText();
        std::string answer;
        if (LanOnly()) {
          const CPathResolution& mapping = CPathResolution::Instance();
          answer = mapping.IsUnixServer() ? mapping.ServerToClientPath(server_file) : server_file;
        } else {
          // The host opens the path it is told and saves back there: a name
          // of the server's that leaves the folder is neither loaded, told
          // nor kept.
          const std::optional<std::string> local_name = LocalAttachmentName(server_file);
          if (!local_name) {
            ProcessState::Instance().SetLastErrorText(
                qv::shared::TranslateFmt("The attachment's file name <%s> leaves the attachment folder", {server_file}));
            return kResultFailed;
          }
          if (load) {
            // Checked for a transfer in progress as every other transfer
            // is: taking the slot over would lose track of that one.
            SlotClaim claim;
            if (!claim.Claimed()) return RefuseWhileBusy(true);
            const Variant storage = HeldStorage(connection, owner);
            LoadFiles(storage.AsObject(), AttachmentFilter(owner, owner_kind, file_name), true);
          }
          answer = qv::shared::AddTrailingBackslash(AttachFolder(connection)) + *local_name;
        }
        PathOut(answer, size, path);
        LogLine("Attachment full path = " + answer);
        if (cache.Exists() && !cache.Find(key)) cache.Store(key, answer);
        return kResultOk;
      } catch (const std::exception& failure) {
        ProcessState::Instance().SetLastErrorText(failure.what());
        LogLine(std::string("Exception in QvAPI_GetAttachFullPathAndLoad. ") + failure.what());
        return kResultFailed;
      }
    });
    LogExportEnded(kName);
    return result;
  });
}

int32_t QvAPI_GetAttachFullPath(const char* subject_path, int32_t kind, const char* file_name, int32_t* size,
                                char* path) {
  return RunGuarded("QvAPI_GetAttachFullPath", [&]() -> int32_t {
    LogExportStarted("QvAPI_GetAttachFullPath");
    const int32_t result = QvAPI_GetAttachFullPathAndLoad(subject_path, kind, file_name, size, path, 0, 0);
    LogExportEnded("QvAPI_GetAttachFullPath");
    return result;
  });
}

}  // extern "C"
