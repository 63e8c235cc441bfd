#pragma once
// CBstr: the module's wide string. Copies behave as values; the text is
// never null (an empty text is the empty string). Beside the text it keeps
// at most one BSTR of its own, made on request for calls that take or
// return BSTRs, and freed when it is replaced or the string goes.
//
// Lengths and positions count UTF-16 code units. A wide-string pointer
// given where text is expected may be null, meaning the empty text. The
// constructor from a pointer (not operator=) reads a pointer value not
// above 0xFFFF as the number of a string of the module's string table.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

struct VARIANT;

class CBstr {
 public:
  CBstr() noexcept = default;
  CBstr(const CBstr& other) : text_(other.text_) {}
  CBstr(CBstr&& other) noexcept : text_(std::move(other.text_)) {}
  CBstr(const OLECHAR* text);  // NOLINT: implicit by design
  CBstr(std::u16string_view text) : text_(text) {}  // NOLINT
  CBstr(std::u16string&& text) noexcept : text_(std::move(text)) {}  // NOLINT
  // Copies the BSTR's text (up to its first NUL); with keep false the
  // string takes the BSTR over and frees it.
  CBstr(BSTR bstr, bool keep);
  // The VARIANT text rule: see FromVariant.
  explicit CBstr(const VARIANT& value);
  explicit CBstr(LONG value);
  ~CBstr();

  CBstr& operator=(const CBstr& other);
  CBstr& operator=(CBstr&& other) noexcept;
  CBstr& operator=(const OLECHAR* text);  // no string-table rule here
  CBstr& operator=(std::u16string_view text);
  CBstr& operator=(std::u16string&& text) noexcept;
  // Byte text is UTF-8 here, so nothing is lost on the way in.
  CBstr& operator=(const char* utf8);
  // Frees the cached BSTR first.
  CBstr& operator=(const VARIANT& value);

  void Attach(BSTR bstr, bool keep);
  void SetString(const OLECHAR* text) { *this = text; }
  void SetLong(LONG value);

  CBstr& operator+=(const CBstr& other);
  CBstr& operator+=(const OLECHAR* text);
  CBstr& operator+=(OLECHAR c);
  CBstr& operator+=(const VARIANT& value);

  CBstr Concat(const CBstr& other) const;
  CBstr AppendBackslashCopy() const;

  // Access to the text itself. c_str() is NUL-terminated.
  const OLECHAR* c_str() const noexcept { return text_.c_str(); }
  std::u16string_view View() const noexcept { return text_; }
  const std::u16string& Str() const noexcept { return text_; }
  // The text handed over without a copy; the string is left empty.
  std::u16string TakeStr() && noexcept { return std::exchange(text_, std::u16string()); }
  int GetLength() const noexcept { return static_cast<int>(text_.size()); }
  bool IsEmpty() const noexcept { return text_.empty(); }

  // The cached BSTR, made afresh from the text; null for the empty text.
  // Owned by the string: valid until the next conversion or destruction.
  operator BSTR() const;  // NOLINT: implicit by design
  // A new BSTR that the caller frees; null for the empty text.
  BSTR AllocSysString() const;
  // Clears *value, then VT_BSTR with a copy the VARIANT owns (a null BSTR
  // for the empty text).
  void CopyToVariant(VARIANT* value) const;

  // Out-parameter protocol around calls that return a BSTR through a
  // pointer: pass BstrOut() (or InOutBstr() for in/out parameters), then
  // call CommitBstrOut(), which takes a non-empty answer into the text and
  // leaves the text alone when the answer is null or empty.
  BSTR* BstrOut();
  BSTR* InOutBstr();
  void CommitBstrOut();

  // Substrings; positions from 0, out-of-range values clamp.
  CBstr Left(int count) const;
  CBstr Right(int count) const;
  CBstr Mid(int position, int count) const;
  CBstr Mid(int position) const;
  void CutAt(int count);      // becomes Mid(count)
  void DropRight(int count);  // becomes Left(length - count)
  void StripEnds();           // drops the first and the last character

  // -1 when nothing is found, when start is not below the length, or for
  // a null substring. A negative start searches from 0.
  int Find(OLECHAR c, int start = 0) const;
  int Find(const OLECHAR* text, int start) const;
  int Find(const OLECHAR* text) const;

  // True when every character is U+0020 (so also for the empty text).
  bool IsBlank() const;
  // Equal when only the case of ASCII letters differs.
  bool EqualsNoCase(const CBstr& other) const;
  // The text is "Y" or "y".
  bool IsYes() const;

  // One piece from `position` up to the next separator; moves position
  // past it (or to the length). Outside 0..length-1: empty text, position
  // unchanged.
  CBstr Tokenize(const OLECHAR* separator, int& position) const;
  // Appends Tokenize pieces while the position is below the length: no
  // piece for an empty text, none after a trailing separator.
  void SplitToList(const OLECHAR* separator, std::vector<CBstr>& list) const;
  // Replaces the list's content with the pieces between separators, empty
  // ones included, except an empty last piece; returns the count.
  int SplitByChar(OLECHAR separator, std::vector<CBstr>& list) const;
  // Pieces joined with the separator, put only once something was written
  // (so leading empty pieces vanish).
  static CBstr JoinList(const std::vector<CBstr>& list, OLECHAR separator);

  // The VARIANT text rule: VT_BSTR (also by reference) gives its text,
  // VT_I4 its decimal text, anything else is copied and converted to text;
  // a conversion that fails gives the empty text. Only a failing copy
  // throws (qv::ComError with its HRESULT).
  static std::u16string FromVariant(const VARIANT& value);

  friend bool operator==(const CBstr& a, const CBstr& b) noexcept { return a.text_ == b.text_; }
  // A null pointer compares as the empty text.
  friend bool operator==(const CBstr& a, const OLECHAR* b) noexcept {
    return b ? a.text_ == b : a.text_.empty();
  }

 private:
  void FreeCache() const;

  std::u16string text_;
  mutable BSTR cache_ = nullptr;
};

// Hands a copy of the text to a BSTR out-parameter (null for an empty
// text); E_OUTOFMEMORY when a text cannot be copied.
HRESULT TextOut(const CBstr& text, BSTR* out);

// True when the text begins with the prefix, compared without regard to
// case.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

CBstr operator+(const CBstr& a, const CBstr& b);
CBstr operator+(const CBstr& a, const OLECHAR* b);
CBstr operator+(const OLECHAR* a, const CBstr& b);
CBstr operator+(const CBstr& a, OLECHAR b);
CBstr operator+(OLECHAR a, const CBstr& b);

// A read-only text argument: a wide-string pointer (null is the empty
// text, but remembered as null), a CBstr or a standard string. Used where
// a call only looks at the text, so no copy is made.
class WideArg {
 public:
  WideArg(const OLECHAR* text) noexcept  // NOLINT
      : view_(text ? std::u16string_view(text) : std::u16string_view()), null_(text == nullptr) {}
  WideArg(std::u16string_view text) noexcept : view_(text) {}  // NOLINT
  WideArg(const std::u16string& text) noexcept : view_(text) {}  // NOLINT
  WideArg(const CBstr& text) noexcept : view_(text.View()) {}  // NOLINT

  std::u16string_view View() const noexcept { return view_; }
  bool IsNull() const noexcept { return null_; }

 private:
  std::u16string_view view_;
  bool null_ = false;
};
