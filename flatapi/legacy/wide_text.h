#pragma once
// The legacy server speaks wide texts: an argument that frees itself, an
// output that starts empty (or with a given text) and frees what the server
// left in it, and the text of a failed call.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace qv::flatapi {

// The failure's text: the error information the call left, else the
// system's text of its code.
std::string FailureText(HRESULT hr);

class Wide {
 public:
  explicit Wide(std::string_view utf8);
  ~Wide() { SysFreeString(bstr_); }
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
  operator BSTR() const { return bstr_; }

 private:
  BSTR bstr_;
};

// A secret argument (a password): its wide copies are overwritten before
// they are freed.
class WideSecret {
 public:
  explicit WideSecret(std::string_view utf8);
  ~WideSecret();
  WideSecret(const WideSecret&) = delete;
  WideSecret& operator=(const WideSecret&) = delete;
  operator BSTR() const { return bstr_; }

 private:
  BSTR bstr_;
};

class OutText {
 public:
  OutText() = default;
  explicit OutText(std::string_view initial);
  ~OutText() { SysFreeString(bstr_); }
  OutText(const OutText&) = delete;
  OutText& operator=(const OutText&) = delete;
  BSTR* operator&() { return &bstr_; }
  std::string Utf8() const;
  // The first `units` UTF-16 units (a pair split at the cut is dropped
  // whole), in UTF-8: the server counts its lengths in wide units.
  std::string Utf8Prefix(std::size_t units) const;

 private:
  BSTR bstr_ = nullptr;
};

}  // namespace qv::flatapi
