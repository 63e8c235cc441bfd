#pragma once
// What the file-helper tests share: readable texts and the failure of a
// piece of work as "source:message".
#include <functional>
#include <string>

#include "client/core/files/exception.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace files_test {

inline std::string Narrow(const std::u16string& text) { return qv::text::Utf16ToUtf8(text); }

// The library text of a native path.
inline std::u16string Lib(const std::string& native) {
  return qv::sys::ToServerPath(qv::text::Utf8ToUtf16(native));
}

// "" when the work raises nothing.
inline std::string ErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const NAuxiliary::CServerException& error) {
    return error.Source() + ":" + Narrow(error.GetText());
  }
  return "";
}

}  // namespace files_test
