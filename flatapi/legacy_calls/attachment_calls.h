#pragma once
// The legacy calls of attachments, through the 5.5 interface (held or
// obtained now; no probe).
#include <cstdint>

namespace qv::flatapi::legacy_calls {

// The path goes as its full network form.
int32_t AddAttachment(const char* table_name, int32_t key, const char* path, int32_t force_copy,
                      const char* description, int32_t* ref_id);
int32_t DeleteAttachment(const char* table_name, int32_t key, int32_t ref_id);
int32_t SetAttachmentValue(const char* table_name, int32_t key, int32_t ref_id, const char* field_name,
                           const char* value);
// The value into a buffer of `size` bytes; nothing for a size of 1 or less.
int32_t GetAttachmentValue(const char* table_name, int32_t key, int32_t ref_id, const char* field_name, int32_t size,
                           char* value);

}  // namespace qv::flatapi::legacy_calls
