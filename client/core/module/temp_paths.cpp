/*
 * Provides temporary paths in two ways: MakeTempFileName creates the file and so takes the name at
 * once, while MakeUniqueTempPath only composes a name around a new GUID and creates nothing.
 */
#include "client/core/module/temp_paths.h"

#include <optional>
#include <string>

#include "platform/system/last_error.h"
#include "platform/files/temp_files.h"
#include "platform/text/utf.h"

void GetTempFolder(CBstr& folder) { folder = qv::text::Utf8ToUtf16(qv::sys::TempFolder()); }

HRESULT MakeTempFileName(CBstr& path) {
  const std::optional<std::string> created = qv::sys::CreateTempFile(qv::sys::TempFolder(), "QvZ");
  // The error is read right away, before another system call can replace it.
  if (!created) return HRESULT_FROM_WIN32(GetLastError());
  path = qv::text::Utf8ToUtf16(*created);
  return S_OK;
}

CBstr MakeUniqueTempPath(WideArg prefix, WideArg extension) {
  CBstr path;
  GetTempFolder(path);
  path += CBstr(prefix.View());
  GUID guid{};
  CBstr braced;
  // Drops the braces: 38 characters become 36.
  if (SUCCEEDED(NewGuidString(&guid, braced))) path += braced.Mid(1, braced.GetLength() - 2);
  path += u'.';
  path += CBstr(extension.View());
  return path;
}

HRESULT NewGuidString(GUID* guid, CBstr& text) {
  if (!guid) return E_POINTER;
  const HRESULT hr = CoCreateGuid(guid);
  if (FAILED(hr)) return hr;
  text = qv::GuidToU16String(*guid);
  return S_OK;
}
