/*
 * Keeps the text in text_ and uses cache_ only as a BSTR on loan to calls that take or return one.
 * Assignments and edits change text_ and leave an earlier BSTR as it was; the next conversion
 * frees it and makes a new one. Text coming from BSTRs and VARIANTs is cut at its first NUL, and
 * positions pass through Clamp before they reach the standard string.
 */
#include "client/core/text/cbstr.h"

#include <algorithm>
#include <cstdint>

#include "client/core/text/string_table.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace {

// Pointer values up to this one are string numbers, not addresses.
constexpr std::uintptr_t kLastResourceNumber = 0xFFFF;

// The result is a view into the BSTR, so it must be copied before the BSTR is freed. Without a
// NUL, find gives npos, the largest size, and min picks the full length.
std::u16string_view UpToFirstNul(BSTR bstr) {
  if (bstr == nullptr) return {};
  const std::u16string_view all = qv::BstrView(bstr);
  return all.substr(0, std::min(all.size(), all.find(u'\0')));
}

std::u16string DecimalText(LONG value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Clamps a signed position or count into 0..limit.
std::size_t Clamp(int value, std::size_t limit) {
  // The sign is tested before the cast, since a negative int would become a huge size_t and end up
  // as limit instead of 0.
  if (value <= 0) return 0;
  return std::min(static_cast<std::size_t>(value), limit);
}

}  // namespace

CBstr::CBstr(const OLECHAR* text) {
  if (text == nullptr) return;
  if (reinterpret_cast<std::uintptr_t>(text) <= kLastResourceNumber) {
    text_ = qv::core::LoadStringResource(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(text)));
    return;
  }
  text_ = text;
}

CBstr::CBstr(BSTR bstr, bool keep) { Attach(bstr, keep); }

CBstr::CBstr(const VARIANT& value) : text_(FromVariant(value)) {}

CBstr::CBstr(LONG value) : text_(DecimalText(value)) {}

CBstr::~CBstr() { FreeCache(); }

void CBstr::FreeCache() const {
  // Never writes when there is nothing to free, so that a shared empty
  // string may be converted from several threads.
  if (cache_ != nullptr) {
    SysFreeString(cache_);
    cache_ = nullptr;
  }
}

CBstr& CBstr::operator=(const CBstr& other) {
  // Only the text is copied. Each object keeps its own cache_, so two strings do not free the same
  // BSTR.
  if (this != &other) text_ = other.text_;
  return *this;
}

CBstr& CBstr::operator=(CBstr&& other) noexcept {
  if (this != &other) text_ = std::move(other.text_);
  return *this;
}

CBstr& CBstr::operator=(const OLECHAR* text) {
  if (text == nullptr) {
    text_.clear();
  } else {
    text_ = text;
  }
  return *this;
}

CBstr& CBstr::operator=(std::u16string_view text) {
  text_.assign(text.data(), text.size());
  return *this;
}

CBstr& CBstr::operator=(std::u16string&& text) noexcept {
  text_ = std::move(text);
  return *this;
}

CBstr& CBstr::operator=(const char* utf8) {
  text_ = utf8 ? qv::text::Utf8ToUtf16(utf8) : std::u16string();
  return *this;
}

CBstr& CBstr::operator=(const VARIANT& value) {
  FreeCache();
  // FromVariant can throw; text_ then still holds its old text, because the assignment comes after
  // it.
  text_ = FromVariant(value);
  return *this;
}

void CBstr::Attach(BSTR bstr, bool keep) {
  // The copy into text_ must come before the free, as the view points into the BSTR.
  text_ = UpToFirstNul(bstr);
  if (!keep) SysFreeString(bstr);
}

void CBstr::SetLong(LONG value) { text_ = DecimalText(value); }

CBstr& CBstr::operator+=(const CBstr& other) {
  text_ += other.text_;
  return *this;
}

CBstr& CBstr::operator+=(const OLECHAR* text) {
  if (text != nullptr) text_ += text;
  return *this;
}

CBstr& CBstr::operator+=(OLECHAR c) {
  text_ += c;
  return *this;
}

CBstr& CBstr::operator+=(const VARIANT& value) {
  text_ += FromVariant(value);
  return *this;
}

CBstr CBstr::Concat(const CBstr& other) const { return CBstr(text_ + other.text_); }

CBstr CBstr::AppendBackslashCopy() const { return CBstr(text_ + u'\\'); }

CBstr::operator BSTR() const {
  // Each conversion frees the BSTR of the one before. Passing the same object twice to one call
  // therefore leaves one of the two pointers dangling; use AllocSysString for one of them.
  FreeCache();
  if (!text_.empty()) cache_ = SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
  return cache_;
}

BSTR CBstr::AllocSysString() const {
  if (text_.empty()) return nullptr;
  return SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
}

HRESULT TextOut(const CBstr& text, BSTR* out) {
  *out = text.AllocSysString();
  // A null BSTR is a failure only when there was text to copy; for the empty text it is the
  // regular result.
  return *out || text.IsEmpty() ? S_OK : E_OUTOFMEMORY;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && qv::text::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

void CBstr::CopyToVariant(VARIANT* value) const {
  // VariantClear looks at the old type to free what it holds, so the caller must pass an
  // initialised VARIANT.
  VariantClear(value);
  value->vt = VT_BSTR;
  value->bstrVal = AllocSysString();
}

BSTR* CBstr::BstrOut() {
  // The callee overwrites the pointer without freeing it, so an old BSTR left here would leak.
  FreeCache();
  return &cache_;
}

BSTR* CBstr::InOutBstr() {
  FreeCache();
  // The callee may free this BSTR and put another in its place; whichever is there afterwards
  // belongs to cache_.
  cache_ = qv::AllocBstr(text_);
  return &cache_;
}

void CBstr::CommitBstrOut() {
  // An empty but non-null answer stays in cache_ and is freed by the next FreeCache, at the latest
  // in the destructor.
  if (cache_ == nullptr || SysStringLen(cache_) == 0) return;
  text_ = UpToFirstNul(cache_);
  FreeCache();
}

CBstr CBstr::Left(int count) const { return CBstr(std::u16string_view(text_).substr(0, Clamp(count, text_.size()))); }

CBstr CBstr::Right(int count) const {
  const std::size_t n = Clamp(count, text_.size());
  // With "abcde" and count 2, n is 2 and the piece starts at 3: "de". A count of 9 clamps to 5 and
  // gives the whole text.
  return CBstr(std::u16string_view(text_).substr(text_.size() - n));
}

CBstr CBstr::Mid(int position, int count) const {
  // The start is clamped first so that the length left after it cannot wrap below zero. For
  // "abcde", Mid(3, 9) has start 3 and a count cut to 2, giving "de"; Mid(9, 2) has start 5 and
  // gives the empty text.
  const std::size_t start = Clamp(position, text_.size());
  return CBstr(std::u16string_view(text_).substr(start, Clamp(count, text_.size() - start)));
}

CBstr CBstr::Mid(int position) const {
  return CBstr(std::u16string_view(text_).substr(Clamp(position, text_.size())));
}

void CBstr::CutAt(int count) { text_.erase(0, Clamp(count, text_.size())); }

void CBstr::DropRight(int count) { text_.erase(text_.size() - Clamp(count, text_.size())); }

void CBstr::StripEnds() {
  // A text of one character counts as both ends and becomes empty. For an empty text substr(1)
  // would throw, so it must not get past this test.
  if (text_.size() < 2) {
    text_.clear();
    return;
  }
  text_ = text_.substr(1, text_.size() - 2);
}

int CBstr::Find(OLECHAR c, int start) const {
  const std::size_t from = Clamp(start, text_.size());
  if (from >= text_.size()) return -1;
  const std::size_t at = text_.find(c, from);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CBstr::Find(const OLECHAR* text, int start) const {
  if (text == nullptr) return -1;
  const std::size_t from = Clamp(start, text_.size());
  // Matters for an empty substring, which find would otherwise report at the length, or at 0 in an
  // empty text.
  if (from >= text_.size()) return -1;
  const std::size_t at = text_.find(text, from);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CBstr::Find(const OLECHAR* text) const { return Find(text, 0); }

bool CBstr::IsBlank() const {
  return std::all_of(text_.begin(), text_.end(), [](char16_t c) { return c == u' '; });
}

bool CBstr::EqualsNoCase(const CBstr& other) const {
  if (text_.size() != other.text_.size()) return false;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    char16_t a = text_[i];
    char16_t b = other.text_[i];
    // Only A to Z are folded, by the fixed distance of 32 ("A" is 65, "a" is 97); accented letters
    // must match exactly.
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

bool CBstr::IsYes() const { return text_.size() == 1 && (text_[0] == u'Y' || text_[0] == u'y'); }

// For "a;;b" and ";" successive calls give "a", "" and "b" while position goes from 0 to 2, 3 and
// 4. A null separator gives the whole rest as one piece.
CBstr CBstr::Tokenize(const OLECHAR* separator, int& position) const {
  if (position < 0 || static_cast<std::size_t>(position) >= text_.size()) return CBstr();
  const std::size_t from = static_cast<std::size_t>(position);
  const std::size_t at = separator ? text_.find(separator, from) : std::u16string::npos;
  if (at == std::u16string::npos) {
    // Setting the position to the length is what ends the loop in SplitToList.
    position = GetLength();
    return CBstr(std::u16string_view(text_).substr(from));
  }
  // One past the separator's first character: callers pass one-character
  // separators.
  position = static_cast<int>(at) + 1;
  return CBstr(std::u16string_view(text_).substr(from, at - from));
}

void CBstr::SplitToList(const OLECHAR* separator, std::vector<CBstr>& list) const {
  int position = 0;
  while (position < GetLength()) list.push_back(Tokenize(separator, position));
}

// "a,,b," gives "a", "" and "b" and returns 3: after the last comma from is 5, the length, so no
// piece follows.
int CBstr::SplitByChar(OLECHAR separator, std::vector<CBstr>& list) const {
  list.clear();
  std::size_t from = 0;
  for (std::size_t at = text_.find(separator); at != std::u16string::npos; at = text_.find(separator, from)) {
    list.emplace_back(std::u16string_view(text_).substr(from, at - from));
    from = at + 1;
  }
  if (from < text_.size()) list.emplace_back(std::u16string_view(text_).substr(from));
  return static_cast<int>(list.size());
}

CBstr CBstr::JoinList(const std::vector<CBstr>& list, OLECHAR separator) {
  std::u16string joined;
  for (const CBstr& piece : list) {
    // The test looks at the text built so far, not at the index: "", "a", "", "b" join to "a,,b".
    // Splitting and joining again thus does not restore a leading separator.
    if (!joined.empty()) joined += separator;
    joined += piece.text_;
  }
  return CBstr(std::move(joined));
}

std::u16string CBstr::FromVariant(const VARIANT& value) {
  if (value.vt == VT_BSTR) return std::u16string(UpToFirstNul(value.bstrVal));
  if (value.vt == VT_I4) return DecimalText(value.lVal);
  if (value.vt == (VT_BSTR | VT_BYREF)) {
    return value.pbstrVal ? std::u16string(UpToFirstNul(*value.pbstrVal)) : std::u16string();
  }
  // The conversion works in place on a copy, so the caller's VARIANT keeps its type and value.
  VARIANT copy;
  VariantInit(&copy);
  const HRESULT copied = VariantCopy(&copy, &value);
  if (FAILED(copied)) qv::ThrowComError(copied);
  std::u16string text;
  // The text is taken out before VariantClear frees the BSTR. A failed conversion leaves text
  // empty, and the copy is still cleared.
  if (SUCCEEDED(VariantChangeType(&copy, &copy, 0, VT_BSTR))) text = UpToFirstNul(copy.bstrVal);
  VariantClear(&copy);
  return text;
}

CBstr operator+(const CBstr& a, const CBstr& b) { return a.Concat(b); }

CBstr operator+(const CBstr& a, const OLECHAR* b) {
  CBstr result(a);
  result += b;
  return result;
}

CBstr operator+(const OLECHAR* a, const CBstr& b) {
  CBstr result;
  // Assigned rather than constructed from the pointer, because the constructor would read a small
  // pointer value as a string number.
  result = a;
  result += b;
  return result;
}

CBstr operator+(const CBstr& a, OLECHAR b) {
  CBstr result(a);
  result += b;
  return result;
}

CBstr operator+(OLECHAR a, const CBstr& b) {
  CBstr result(std::u16string(1, a));
  result += b;
  return result;
}
