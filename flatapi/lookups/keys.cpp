/*
 * Reads test~instance keys and test-set specs. KeyText turns a key into text and ReadNumber
 * insists on a whole number; the two key readers combine them around the first tilde.
 * ParseTestSetSpec builds on TestSetSpecFromRecord and checks the key it found with TestIdFromKey.
 * Unusable keys are answered with -1 and unreadable specs with an empty key, not with an
 * exception.
 */
#include "flatapi/lookups/keys.h"

#include <charconv>

#include "shared/frec/file_rec.h"

namespace qv::flatapi {
namespace {

// A whole decimal number (a sign allowed), else nothing.
bool ReadNumber(std::string_view text, long& number) {
  if (text.empty()) return false;
  const char* begin = text.data();
  // std::from_chars does not accept a plus sign, so it is skipped here; a lone "+" then fails the
  // `begin != end` test.
  if (*begin == '+') ++begin;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, number);
  return error == std::errc() && stop == end && begin != end;
}

// The key as a text; nothing for an empty, null or unreadable key.
bool KeyText(const Variant& key, std::string& text) {
  if (key.IsEmpty() || key.Raw().vt == VT_NULL) return false;
  try {
    text = key.AsText();
  } catch (const std::exception&) {
    return false;
  }
  return !text.empty();
}

}  // namespace

long TestIdFromKey(const Variant& key) {
  std::string text;
  if (!KeyText(key, text)) return -1;
  const std::size_t tilde = text.find('~');
  long number = -1;
  if (tilde == std::string::npos || !ReadNumber(std::string_view(text).substr(0, tilde), number)) return -1;
  return number;
}

long InstanceFromKey(const Variant& key) {
  std::string text;
  if (!KeyText(key, text)) return -1;
  const std::size_t tilde = text.find('~');
  // Everything after the first tilde must be one number, so "1~2~3" gives -1 here although
  // TestIdFromKey reads 1 from it.
  const std::string_view after = tilde == std::string::npos ? std::string_view(text) : std::string_view(text).substr(tilde + 1);
  long number = -1;
  return ReadNumber(after, number) ? number : -1;
}

void TestSetSpecFromRecord(std::string_view text, std::string& name, Variant& key) {
  name = std::string(text);
  key = Variant();
  try {
    qv::shared::TQvFileRec record(true);
    record.OpenString(text);
    if (!record.ReadRecord()) return;
    // Held in a local until the key has been read too, so the name is replaced only together with
    // the key.
    std::string set_name = record.GetAttr("test_set");
    key = Variant::Text(record.GetAttr("testcycle_id"));
    name = std::move(set_name);
  } catch (const std::exception&) {
    name = std::string(text);
    key = Variant();
  }
}

void ParseTestSetSpec(std::string_view text, long test_id, std::string& name, Variant& key) {
  TestSetSpecFromRecord(text, name, key);
  if (key.IsEmpty()) return;
  const long key_test = TestIdFromKey(key);
  // For test 12 the key "12~3" stays and "15~3" is emptied, while the name is kept. A key without
  // a tilde has test -1 and is not checked.
  if (test_id >= 0 && key_test >= 0 && test_id != key_test) key = Variant();
}

std::string StripExpSuffix(std::string_view text) {
  constexpr std::string_view kMarker = "<[EXP]>";
  if (text.size() < kMarker.size()) return std::string(text);
  const std::string_view tail = text.substr(text.size() - kMarker.size());
  for (std::size_t i = 0; i < kMarker.size(); ++i) {
    // Folds only the letters a to z, so "Set1<[exp]>" gives "Set1". One marker is removed per
    // call; a doubled one leaves the first.
    const char c = tail[i] >= 'a' && tail[i] <= 'z' ? static_cast<char>(tail[i] - 'a' + 'A') : tail[i];
    if (c != kMarker[i]) return std::string(text);
  }
  return std::string(text.substr(0, text.size() - kMarker.size()));
}

}  // namespace qv::flatapi
