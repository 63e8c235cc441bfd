/*
 * Passes four attachment operations on to the server's 5.5 interface, turning C strings into wide
 * arguments and results back into caller memory. Each goes through the shared forwarder with the
 * extension precondition, since Link55 may be null on older servers. Adding and reading use
 * Forward because they return more than a status; deleting and setting use Plain, which supplies
 * the status variable itself.
 */
#include "flatapi/legacy_calls/attachment_calls.h"

#include <filesystem>
#include <string>

#include "flatapi/legacy_calls/forwarder.h"
#include "shared/files/file_methods.h"

namespace qv::flatapi::legacy_calls {
namespace {

// The path made absolute, then in its network form.
std::string FullNetworkPath(std::string_view path) {
  // An empty path stays empty instead of being resolved against the current directory.
  if (path.empty()) return {};
  std::error_code failed;
  const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), failed);
  // The server may run in another process with its own current directory, so a relative path is
  // resolved here. If that fails, the path is converted as given.
  return qv::shared::MappedPathToUNC(failed ? std::string(path) : full.string());
}

}  // namespace

int32_t AddAttachment(const char* table_name, int32_t key, const char* path, int32_t force_copy,
                      const char* description, int32_t* ref_id) {
  return Forward(Pre::kExtension, 1, [&](LegacyBackEnd& back_end) {
    LONG made = 0, ret = 0;
    // The Wide temporaries live until the end of this full expression, so their strings outlast
    // the server call.
    Check(back_end.Link55()->AddAttachment(Wide(In(table_name)), key, Wide(FullNetworkPath(In(path))), force_copy,
                                           Wide(In(description)), &made, &ret));
    // The id goes through a local, so the caller's variable is written only when the server
    // reports success.
    if (ret == 0) SetOut(ref_id, made);
    return ret;
  });
}

int32_t DeleteAttachment(const char* table_name, int32_t key, int32_t ref_id) {
  return Plain(Pre::kExtension, [&](LegacyBackEnd& b, LONG* ret) {
    return b.Link55()->DeleteAttachment(Wide(In(table_name)), key, ref_id, ret);
  });
}

int32_t SetAttachmentValue(const char* table_name, int32_t key, int32_t ref_id, const char* field_name,
                           const char* value) {
  return Plain(Pre::kExtension, [&](LegacyBackEnd& b, LONG* ret) {
    return b.Link55()->SetAttachmentValue(Wide(In(table_name)), key, ref_id, Wide(In(field_name)), Wide(In(value)),
                                          ret);
  });
}

int32_t GetAttachmentValue(const char* table_name, int32_t key, int32_t ref_id, const char* field_name, int32_t size,
                           char* value) {
  return Forward(Pre::kExtension, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(back_end.Link55()->GetAttachmentValue(Wide(In(table_name)), key, ref_id, Wide(In(field_name)), &answer,
                                                &ret));
    // The caller's buffer is left untouched when the server's status is not 0 or size is 1 or
    // less; the status is returned either way.
    if (ret == 0 && size > 1) CopySized(value, answer.Utf8(), size);
    return ret;
  });
}

}  // namespace qv::flatapi::legacy_calls
