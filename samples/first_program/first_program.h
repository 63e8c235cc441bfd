#pragma once
// What the two C++ first programs share: a BSTR argument that frees itself,
// the report of a failed call with the error it left on the thread, and the
// run of a session between the component runtime's start and end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"

class Text {
 public:
  explicit Text(const char* utf8) : bstr_(qv::AllocBstr(qv::text::Utf8ToUtf16(utf8))) {}
  explicit Text(const char16_t* text) : bstr_(SysAllocString(text)) {}
  Text() = default;
  ~Text() { SysFreeString(bstr_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator BSTR() const { return bstr_; }
  BSTR* Out() { return &bstr_; }  // for out-parameters
  std::string Utf8() const { return qv::text::Utf16ToUtf8(qv::BstrView(bstr_)); }

 private:
  BSTR bstr_ = nullptr;
};

// True when the call worked; else prints the step, the code and the
// description the client left on this thread.
inline bool Worked(const char* step, HRESULT hr) {
  if (SUCCEEDED(hr)) return true;
  Text description;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    info->GetDescription(description.Out());
    info->Release();
  }
  std::printf("%s failed 0x%08X %s\n", step, static_cast<unsigned>(hr), description.Utf8().c_str());
  return false;
}

// The session with the program's arguments, SERVER-URL USER DOMAIN PROJECT,
// and the password from QV_PASSWORD; the exit status: 0 when it worked, 1
// when it did not, 2 when the arguments are wrong.
inline int RunSession(int argc, char** argv, const char* program,
                      bool (*session)(const char* server, const char* user, const char* password,
                                      const char* domain, const char* project)) {
  const char* password = std::getenv("QV_PASSWORD");
  if (argc != 5 || !password) {
    std::fprintf(stderr, "usage: QV_PASSWORD=... %s SERVER-URL USER DOMAIN PROJECT\n", program);
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) return 1;
  const bool done = session(argv[1], argv[2], password, argv[3], argv[4]);
  CoUninitialize();
  return done ? 0 : 1;
}
