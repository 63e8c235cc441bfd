#pragma once
// The parameters written inside a text: "<<<" [type "?"] name ">>>" in a
// plain text, "&lt;&lt;&lt;" ... "&gt;&gt;&gt;" in an HTML one. The parser
// keeps one entry per distinct name (letters in any case), in order of
// first appearance, fills their values and replaces the references of a
// text by them.
//
// Every operation runs in time linear in its text: names are found through
// a hash of their case-folded form, and a replacement writes the new text
// once instead of splicing each value into it.
//
// Not synchronised: its owner holds its parser lock, or owns it alone.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/types.h"

namespace qv::test_plan {

struct ParamEntry {
  LONG stepParamId = -1;  // SP_ID of the stored value
  LONG testParamId = -1;  // the test parameter's id
  std::u16string name;    // as first met; owner "~" name when qualified
  std::u16string value;
  bool hasValue = false;
  std::u16string type;
  std::u16string baseValue;
  bool hasBaseValue = false;
  bool modified = false;
};

// How the parser picks its markers for each text it parses.
enum class MarkerChoice {
  // "&lt;&lt;&lt;"/"&gt;&gt;&gt;" for an HTML text, "<<<"/">>>" otherwise,
  // whatever was configured.
  kByText,
  // Those configured, for every text.
  kConfigured,
};

struct ParserSettings {
  LONG kind = 94;  // the owner's entity type, 94 for a free text
  LONG maxNameLength = -1;  // -1: no limit
  std::u16string startMarker;
  std::u16string endMarker;
  std::u16string typeSeparator;
  std::u16string defaultType;
  bool wholeReplacement = false;
  MarkerChoice markers = MarkerChoice::kByText;
};

inline constexpr std::u16string_view kPlainStart = u"<<<";
inline constexpr std::u16string_view kPlainEnd = u">>>";
inline constexpr std::u16string_view kHtmlStart = u"&lt;&lt;&lt;";
inline constexpr std::u16string_view kHtmlEnd = u"&gt;&gt;&gt;";

// Whether the text, trimmed, begins with "<HTML>" or ends with "</HTML>"
// (any case).
bool IsHtmlText(std::u16string_view text);
// The text without white space at either end.
std::u16string_view TrimSpace(std::u16string_view text);

class CParamParser {
 public:
  CParamParser() = default;
  virtual ~CParamParser() = default;
  CParamParser(const CParamParser&) = delete;
  CParamParser& operator=(const CParamParser&) = delete;

  // Drops every entry and rewinds the cursor.
  void Configure(const ParserSettings& settings);
  const ParserSettings& Settings() const { return settings_; }

  // Finds the references of the texts. Without accumulate, the entries
  // whose names none of the texts holds go (unless both texts are empty).
  // A non-empty prefix qualifies every name but the predefined ones.
  void ParseText(std::u16string_view first, std::u16string_view second, bool accumulate,
                 std::u16string_view prefix);
  // Replaces the references of the text by their values, in place; false
  // when one of them has none (it stays as written).
  bool ReplaceParameters(std::u16string& text, std::u16string_view prefix);

  // The entry of the name (any case), else null.
  ParamEntry* FindParam(std::u16string_view name);
  // The entry of the name, appended when missing; an entry without a type
  // takes the one given.
  ParamEntry& AddOrFindParam(std::u16string_view name, std::u16string_view type);
  void SetParamValue(std::u16string_view name, std::u16string_view value);
  void ClearParamValue(std::u16string_view name);

  // Iteration: First, then Next until it yields null.
  void First() { cursor_ = 0; }
  ParamEntry* NextParam();

  std::size_t Count() const { return entries_.size(); }
  ParamEntry& At(std::size_t position) { return entries_[position]; }
  const std::vector<ParamEntry>& Entries() const { return entries_; }
  // Changes whenever entries are added or removed, so that what is kept
  // by position over them knows it is out of date.
  std::size_t Generation() const { return generation_; }

  // The value a reference resolves to: the entry's value as plain text;
  // false without an entry or without a value.
  virtual bool LookupValue(std::u16string_view name, std::u16string& value);
  // Values from beyond the entries; none here.
  virtual bool LookupExternalValue(std::u16string_view name, std::u16string& value);
  // "[Current Time]" and "[Current Day]", any case.
  virtual bool IsPredefinedName(std::u16string_view name) const;

 private:
  struct Reference {
    std::u16string_view type;
    std::u16string_view name;
  };
  // Splits the trimmed inner text at the first type separator.
  Reference Split(std::u16string_view inner) const;
  bool NameFits(std::u16string_view name) const;
  // The name as an entry keeps it: prefix "~" name, unless predefined.
  std::u16string Qualified(std::u16string_view name, std::u16string_view prefix) const;
  // seen: which entries (by position) the text refers to.
  void ParseOne(std::u16string_view text, std::vector<bool>* seen, std::u16string_view prefix);
  void RemoveUnseen(std::vector<bool> seen);
  // The case-folded form of the name, in a buffer of the parser's that
  // every lookup reuses: a long text looks a name up for each reference.
  std::u16string_view Fold(std::u16string_view name);
  void Reindex();

  ParserSettings settings_;
  std::vector<ParamEntry> entries_;
  // Looked up by a view of the folded name, without a string made for it.
  struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view folded) const { return std::hash<std::u16string_view>{}(folded); }
  };
  // Case-folded name -> position in entries_.
  std::unordered_map<std::u16string, std::size_t, FoldedHash, std::equal_to<>> positions_;
  std::u16string folded_;
  std::size_t cursor_ = 0;
  std::size_t generation_ = 0;
};

}  // namespace qv::test_plan
