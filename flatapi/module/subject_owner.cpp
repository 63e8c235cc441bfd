/*
 * Turns a subject path into the folder or test object that owns attachments, and judges attachment
 * names for the code that transfers them. OwnerBySubjectPath picks the route by kind: a folder is
 * found by filtering the connection's folder list by parent id and name, a test by the exported
 * find and its cache. FolderStep raises when no folder matches, while TestStep turns failures into
 * an empty variant; the folder-then-test fallback depends on that raise. The name helpers work on
 * text alone and need no connection.
 */
#include "flatapi/module/subject_owner.h"

#include <cstdint>
#include <exception>
#include <string>

#include "flatapi/call_log/call_log.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/paths/path_tag.h"
#include "flatapi/qvclient.h"
#include "platform/files/containment.h"
#include "platform/text/utf.h"
#include "shared/text/filter_quote.h"

namespace qv::flatapi {
namespace {

constexpr char kStepName[] = "get_interface_by_subject_path.get_subj";

// The quoting routine takes UTF-16 while paths here are UTF-8, hence the conversion there and
// back.
std::string Quoted(std::string_view text) {
  return qv::text::Utf16ToUtf8(qv::shared::QuoteFilterText(qv::text::Utf8ToUtf16(text)));
}

long ParentId(IDispatch* connection, const std::string& parent) {
  // A folder with no parent in its path is looked for under id 0, without asking the tree.
  if (parent.empty()) return 0;
  const Variant tree = GetObjectProperty(connection, u"TreeManager");
  const Variant node = GetObjectProperty(tree.AsObject(), u"NodeByPath", {Variant::Text(parent)});
  return GetProperty(node.AsObject(), u"NodeID").AsInt();
}

// The folder whose parent's path and own name the path gives. Raises when
// the folder list holds none.
Variant FolderStep(IDispatch* connection, std::string_view path) {
  LogExportStarted(kStepName);
  std::string folder = StripPathTag(path);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (folder.empty()) {
    LogExportEnded(kStepName);
    return Variant();
  }
  if (folder.back() == '\\') folder.pop_back();
  // "Subject\Nightly\Smoke" gives parent "Subject\Nightly" and child "Smoke"; a path without a
  // backslash is all child.
  const std::size_t cut = folder.rfind('\\');
  const std::string parent = cut == std::string::npos ? std::string() : folder.substr(0, cut);
  const std::string child = cut == std::string::npos ? folder : folder.substr(cut + 1);
  CallLog().Log("childname=" + child);
  CallLog().Log("parent=" + parent);
  Variant folders = GetProperty(connection, u"TestFolderFactory");
  if (!folders.IsObject() || !folders.AsObject()) {
    CallLog().Log("Fail to get TestFolderFactory instance.");
    LogExportEnded(kStepName);
    return Variant();
  }
  CallLog().Log("Get TestFolderFactory successfully.");
  const Variant filter = GetObjectProperty(folders.AsObject(), u"Filter");
  // The object model's folder filter takes the parent's id, not its path:
  // the tree finds the parent (a path it cannot find raises, as a list
  // without the folder does).
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(std::to_string(ParentId(connection, parent))),
              {Variant::Text("AL_FATHER_ID")});
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(Quoted(child)), {Variant::Text("AL_DESCRIPTION")});
  const Variant list = CallMethod(filter.AsObject(), u"NewList");
  CallLog().Log("ov.count=" + std::to_string(GetProperty(list.AsObject(), u"Count").AsInt()));
  // Items count from 1. OwnerBySubjectPath needs the raise for a missing item to go on to the
  // test.
  Variant found = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(1)});
  LogExportEnded(kStepName);
  return found;
}

// The test the path names; nothing when there is none (whatever failed).
Variant TestStep(IDispatch* connection, std::string_view path) {
  try {
    int32_t key = 0;
    // The export takes a C string, and a string_view need not end with a null.
    const std::string text(path);
    if (QvAPI_FindTestBySubjectPath(text.c_str(), &key) != kResultOk) return Variant();
    const Variant tests = GetObjectProperty(connection, u"TestFactory");
    return GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(key)});
  } catch (const std::exception&) {
    return Variant();
  }
}

}  // namespace

Variant OwnerBySubjectPath(IDispatch* connection, std::string_view path, long& kind) {
  if (kind == kOwnerFolder) return FolderStep(connection, path);
  if (kind == kOwnerTest) return TestStep(connection, path);
  try {
    // Only a raise leads to the test. An empty variant, as for an empty path, is returned as it is
    // with kind set to folder.
    Variant folder = FolderStep(connection, path);
    kind = kOwnerFolder;
    return folder;
  } catch (const std::exception&) {
    kind = kOwnerTest;
    return TestStep(connection, path);
  }
}

std::string FilePart(const std::string& name) {
  const std::size_t cut = name.rfind('\\');
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::optional<std::string> LocalAttachmentName(const std::string& server_file) {
  std::string name = FilePart(server_file);
  // "store\7\log.txt" is judged as "log.txt", so folders in the server's text never reach the
  // result.
  if (qv::sys::CheckSingleName(std::string_view(name)) != qv::sys::PathRefusal::kNone) return std::nullopt;
  return name;
}

bool PlainName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    // The cast matters where char is signed: bytes of non-ASCII letters would compare as negative.
    // A space, quote or wildcard makes the name not plain.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
    if (!plain) return false;
  }
  return true;
}

}  // namespace qv::flatapi
