#pragma once
// The texts of one server call through the link: BSTR copies of the
// arguments and the answer slot, freed on every path.
#include "client/core/text/cbstr.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace qv::core {

// An out-parameter of a server call: freed whatever the call did, and
// handed to the caller's text only on success.
class OutText {
 public:
  OutText() = default;
  OutText(const OutText&) = delete;
  OutText& operator=(const OutText&) = delete;
  ~OutText() { SysFreeString(text_); }

  BSTR* Out() { return &text_; }
  // The answer as it stands, still owned by this object.
  BSTR Get() const { return text_; }
  void MoveTo(CBstr& target) {
    target.Attach(text_, false);
    text_ = nullptr;
  }

 private:
  BSTR text_ = nullptr;
};

// A BSTR copy of a text for one call; the caller's cached BSTR is not
// shared, so a server that keeps or changes its argument cannot reach it.
class InText {
 public:
  explicit InText(const CBstr& text) : text_(qv::AllocBstr(text.View())) {
    if (!text_) throw qv::ComError(E_OUTOFMEMORY);
  }
  InText(const InText&) = delete;
  InText& operator=(const InText&) = delete;
  ~InText() { SysFreeString(text_); }
  operator BSTR() const { return text_; }  // NOLINT: passed straight to the call

 private:
  BSTR text_;
};

}  // namespace qv::core
