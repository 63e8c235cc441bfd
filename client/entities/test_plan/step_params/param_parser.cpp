#include "client/entities/test_plan/step_params/param_parser.h"

#include <algorithm>
#include <utility>

#include "client/core/text/cbstr.h"
#include "client/core/text/html_text.h"
#include "client/core/text/wide_space.h"
#include "platform/text/case.h"

namespace qv::test_plan {
namespace {

constexpr std::u16string_view kCurrentTime = u"[Current Time]";
constexpr std::u16string_view kCurrentDay = u"[Current Day]";
constexpr std::size_t kNone = std::u16string_view::npos;

std::u16string Folded(std::u16string_view name) { return qv::text::ToLower(name); }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view head) {
  return text.size() >= head.size() && qv::text::EqualsNoCase(text.substr(0, head.size()), head);
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() && qv::text::EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

// Where one reference lies: its start marker at `start`, its end marker at
// `end`.
struct Span {
  std::size_t start = kNone;
  std::size_t end = kNone;
};

// The next reference at or after `from`. Of several start markers before
// one end marker the last opens the reference, so that a stray marker does
// not swallow the text up to the next one. `knownEnd` is the end marker
// found last: an end marker at or after the new search point found by an
// earlier search is still the first one there, so no stretch of the text
// is searched for an end marker twice.
Span NextReference(std::u16string_view text, std::size_t from, std::u16string_view startMarker,
                   std::u16string_view endMarker, std::size_t& knownEnd) {
  const std::size_t start = text.find(startMarker, from);
  if (start == kNone) return {};
  const std::size_t after = start + startMarker.size();
  std::size_t end = knownEnd;
  if (end == kNone || end < after) end = text.find(endMarker, after);
  if (end == kNone) return {};
  knownEnd = end;
  // Only the stretch between the two markers is searched backwards.
  const std::u16string_view between = text.substr(start + 1, end - start - 1);
  const std::size_t later = between.rfind(startMarker);
  return Span{later == kNone ? start : start + 1 + later, end};
}

}  // namespace

std::u16string_view TrimSpace(std::u16string_view text) {
  while (!text.empty() && qv::core::IsWideSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && qv::core::IsWideSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsHtmlText(std::u16string_view text) {
  const std::u16string_view trimmed = TrimSpace(text);
  return StartsWithNoCase(trimmed, u"<HTML>") || EndsWithNoCase(trimmed, u"</HTML>");
}

void CParamParser::Configure(const ParserSettings& settings) {
  settings_ = settings;
  entries_.clear();
  positions_.clear();
  cursor_ = 0;
  ++generation_;
}

CParamParser::Reference CParamParser::Split(std::u16string_view inner) const {
  const std::u16string_view separator = settings_.typeSeparator;
  const std::size_t at = separator.empty() ? kNone : inner.find(separator);
  if (at == kNone) return Reference{{}, inner};
  return Reference{inner.substr(0, at), inner.substr(at + separator.size())};
}

bool CParamParser::NameFits(std::u16string_view name) const {
  return settings_.maxNameLength < 0 || name.size() <= static_cast<std::size_t>(settings_.maxNameLength);
}

std::u16string CParamParser::Qualified(std::u16string_view name, std::u16string_view prefix) const {
  std::u16string qualified;
  if (prefix.empty() || IsPredefinedName(name)) {
    qualified = name;
  } else {
    qualified.reserve(prefix.size() + 1 + name.size());
    qualified.append(prefix).append(1, u'~').append(name);
  }
  return qualified;
}

std::u16string_view CParamParser::Fold(std::u16string_view name) {
  folded_.assign(name);
  for (char16_t& c : folded_) c = qv::text::ToLower(c);
  return folded_;
}

void CParamParser::ParseText(std::u16string_view first, std::u16string_view second, bool accumulate,
                             std::u16string_view prefix) {
  std::vector<bool> seen;
  bool parsedAny = false;
  for (const std::u16string_view text : {first, second}) {
    if (TrimSpace(text).empty()) continue;
    parsedAny = true;
    ParseOne(text, accumulate ? nullptr : &seen, prefix);
  }
  if (!accumulate && parsedAny) RemoveUnseen(seen);
}

void CParamParser::ParseOne(std::u16string_view text, std::vector<bool>* seen, std::u16string_view prefix) {
  const std::u16string_view trimmed = TrimSpace(text);
  if (settings_.markers == MarkerChoice::kByText) {
    const bool html = IsHtmlText(trimmed);
    settings_.startMarker = html ? kHtmlStart : kPlainStart;
    settings_.endMarker = html ? kHtmlEnd : kPlainEnd;
  }
  const std::u16string_view startMarker = settings_.startMarker;
  const std::u16string_view endMarker = settings_.endMarker;
  // Empty markers would find a reference everywhere.
  if (startMarker.empty() || endMarker.empty()) return;
  std::size_t from = 0;
  std::size_t knownEnd = kNone;
  for (;;) {
    const Span span = NextReference(trimmed, from, startMarker, endMarker, knownEnd);
    if (span.start == kNone) break;
    const std::size_t innerStart = span.start + startMarker.size();
    const Reference reference = Split(TrimSpace(trimmed.substr(innerStart, span.end - innerStart)));
    if (reference.name.empty() || !NameFits(reference.name)) {
      from = innerStart;
      continue;
    }
    const ParamEntry& entry = AddOrFindParam(Qualified(reference.name, prefix), reference.type);
    if (seen) {
      const auto position = static_cast<std::size_t>(&entry - entries_.data());
      if (seen->size() <= position) seen->resize(entries_.size());
      (*seen)[position] = true;
    }
    from = span.end + endMarker.size();
  }
}

void CParamParser::RemoveUnseen(std::vector<bool> seen) {
  seen.resize(entries_.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!seen[i]) continue;
    if (kept != i) entries_[kept] = std::move(entries_[i]);
    ++kept;
  }
  if (kept == entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
  Reindex();
}

void CParamParser::Reindex() {
  positions_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) positions_.emplace(Folded(entries_[i].name), i);
  if (cursor_ > entries_.size()) cursor_ = entries_.size();
  ++generation_;
}

bool CParamParser::ReplaceParameters(std::u16string& text, std::u16string_view prefix) {
  const std::u16string startMarker = settings_.startMarker;
  const std::u16string endMarker = settings_.endMarker;
  if (startMarker.empty() || endMarker.empty()) return true;
  // The new text is written once into `out`: what lies before each
  // replaced reference, then its replacement. A replacement's last
  // characters are searched again with the rest (the search resumes inside
  // it, at its start plus the value's length), so they are put back into
  // the old text just before where the rest begins, where the reference
  // leaves room for them.
  std::u16string out;
  out.reserve(text.size());
  bool resolvedAll = true;
  bool replaced = false;
  std::size_t copied = 0;
  std::size_t from = 0;
  std::size_t knownEnd = kNone;
  std::u16string value;
  for (;;) {
    const Span span = NextReference(text, from, startMarker, endMarker, knownEnd);
    if (span.start == kNone) break;
    const std::size_t innerStart = span.start + startMarker.size();
    const Reference reference =
        Split(TrimSpace(std::u16string_view(text).substr(innerStart, span.end - innerStart)));
    const std::size_t referenceEnd = span.end + endMarker.size();
    if (!NameFits(reference.name)) {
      from = innerStart;
      continue;
    }
    value.clear();
    const std::u16string key = Qualified(reference.name, prefix);
    if (!LookupValue(key, value) && !LookupExternalValue(reference.name, value)) {
      resolvedAll = false;
      from = referenceEnd;
      continue;
    }
    out.append(text, copied, span.start - copied);
    std::u16string carried;
    if (settings_.wholeReplacement) {
      out += value;
    } else {
      std::u16string replacement;
      replacement.reserve(value.size() + 2);
      replacement.append(1, startMarker.front()).append(value).append(1, endMarker.back());
      out.append(replacement, 0, value.size());
      carried = replacement.substr(value.size());
    }
    // Both markers are there, so the reference is at least as long as
    // the two characters carried.
    const std::size_t resume = referenceEnd - carried.size();
    std::copy(carried.begin(), carried.end(), text.begin() + static_cast<std::ptrdiff_t>(resume));
    copied = from = resume;
    knownEnd = kNone;
    replaced = true;
  }
  if (!replaced) return resolvedAll;
  out.append(text, copied, std::u16string::npos);
  text = std::move(out);
  return resolvedAll;
}

ParamEntry* CParamParser::FindParam(std::u16string_view name) {
  const auto found = positions_.find(Fold(name));
  return found == positions_.end() ? nullptr : &entries_[found->second];
}

ParamEntry& CParamParser::AddOrFindParam(std::u16string_view name, std::u16string_view type) {
  const std::u16string_view key = Fold(name);
  const auto found = positions_.find(key);
  if (found != positions_.end()) {
    ParamEntry& entry = entries_[found->second];
    if (entry.type.empty()) {
      entry.type = type;
      entry.modified = true;
    }
    return entry;
  }
  ParamEntry& entry = entries_.emplace_back();
  entry.name = name;
  entry.type = type;
  entry.modified = true;
  positions_.emplace(std::u16string(key), entries_.size() - 1);
  ++generation_;
  return entry;
}

void CParamParser::SetParamValue(std::u16string_view name, std::u16string_view value) {
  ParamEntry& entry = AddOrFindParam(name, u"");
  entry.hasValue = true;
  if (!qv::text::EqualsNoCase(entry.value, value)) {
    entry.value = value;
    entry.modified = true;
  }
}

void CParamParser::ClearParamValue(std::u16string_view name) {
  ParamEntry* entry = FindParam(name);
  if (!entry) return;
  entry->hasValue = false;
  entry->value.clear();
  entry->modified = true;
}

ParamEntry* CParamParser::NextParam() {
  if (cursor_ >= entries_.size()) return nullptr;
  return &entries_[cursor_++];
}

bool CParamParser::LookupValue(std::u16string_view name, std::u16string& value) {
  // A parameter nobody gave a value is not resolved: its reference stays
  // and the evaluation says so, rather than silently losing it.
  const ParamEntry* entry = FindParam(name);
  if (!entry || !entry->hasValue) return false;
  value = HtmlToPlainText(entry->value.c_str()).Str();
  return true;
}

bool CParamParser::LookupExternalValue(std::u16string_view, std::u16string&) { return false; }

bool CParamParser::IsPredefinedName(std::u16string_view name) const {
  return qv::text::EqualsNoCase(name, kCurrentTime) || qv::text::EqualsNoCase(name, kCurrentDay);
}

}  // namespace qv::test_plan
