/*
 * Translates the condition on one column into a SQL expression with bound parameters. Split cuts
 * the text into tokens, and Reader walks them once by recursive descent: Expression handles OR,
 * Term AND, and Factor NOT, parentheses and single comparisons, so AND binds tighter than OR. Each
 * level returns a SqlPart whose parameters must stay in the order of the question marks in its
 * text. Compare picks the SQL form for a plain, wildcard, empty or keyword value. Input that does
 * not parse throws BadCondition.
 */
#include "tests/gateway/project_store/condition_sql.h"

#include <cctype>
#include <optional>

namespace qv::gateway {
namespace {

enum class Kind { kOpen, kClose, kAnd, kOr, kNot, kLike, kOperator, kWord, kQuoted };

// Quoted texts have their own kind because Compare looks for wildcards and bracketed keywords in
// kWord only, and a quoted "AND" must stay a value.
struct Token {
  Kind kind;
  std::u16string text;  // quoted texts without their quotes and escapes
};

bool Same(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only; other characters must match exactly.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::vector<Token> Split(std::u16string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == u'(' || c == u')') {
      tokens.push_back({c == u'(' ? Kind::kOpen : Kind::kClose, std::u16string(1, c)});
      ++i;
    } else if (c == u'\'' || c == u'"') {
      std::u16string value;
      std::size_t j = i + 1;
      for (; j < text.size() && text[j] != c; ++j) {
        // A backslash is dropped only before the enclosing quote or another backslash: "x\"y"
        // becomes x"y, while "a\b" keeps its backslash.
        if (text[j] == u'\\' && j + 1 < text.size() && (text[j + 1] == c || text[j + 1] == u'\\')) ++j;
        value += text[j];
      }
      if (j >= text.size()) throw BadCondition("unclosed quote");
      tokens.push_back({Kind::kQuoted, value});
      i = j + 1;
    } else if (c == u'<' || c == u'>' || c == u'=') {
      std::size_t length = 1;
      // Two-character operators are "<=", ">=" and "<>". Anything else splits: ">>" becomes two
      // tokens, and the second is then refused as a value.
      if (i + 1 < text.size() && ((c != u'=' && text[i + 1] == u'=') || (c == u'<' && text[i + 1] == u'>'))) length = 2;
      tokens.push_back({Kind::kOperator, std::u16string(text.substr(i, length))});
      i += length;
    } else {
      // A word ends only at a space or parenthesis, so "2026-12-8" and "[Today]" stay whole, and
      // an operator inside a word does not split it.
      std::size_t j = i;
      while (j < text.size() && !IsSpace(text[j]) && text[j] != u'(' && text[j] != u')') ++j;
      const std::u16string word(text.substr(i, j - i));
      Kind kind = Kind::kWord;
      if (Same(word, u"AND")) kind = Kind::kAnd;
      else if (Same(word, u"OR")) kind = Kind::kOr;
      else if (Same(word, u"NOT")) kind = Kind::kNot;
      else if (Same(word, u"LIKE")) kind = Kind::kLike;
      tokens.push_back({kind, word});
      i = j;
    }
  }
  return tokens;
}

// The date a keyword names, as SQLite date() modifiers of today; periods
// also give the modifiers of their end (exclusive).
struct DateWord {
  std::u16string_view word;
  // Both modifier texts start with a comma, because they are appended straight after "date(?".
  std::u16string_view start;
  std::u16string_view end;  // empty for a day
};

// In the week rows, 'weekday 0' moves forward to a Sunday but stays put on one, hence the '+1 day'
// before it. From Monday 2026-12-14 that gives the 20th, and '-7 days' the 13th, so [ThisWeek]
// runs from the 13th up to but not including the 20th. On Sunday the 13th the result is the same.
constexpr DateWord kDateWords[] = {
    {u"Today", u"", u""},
    {u"Yesterday", u", '-1 day'", u""},
    {u"Tomorrow", u", '+1 day'", u""},
    {u"ThisWeek", u", '+1 day', 'weekday 0', '-7 days'", u", '+1 day', 'weekday 0'"},
    {u"PreviousWeek", u", '+1 day', 'weekday 0', '-14 days'", u", '+1 day', 'weekday 0', '-7 days'"},
    {u"NextWeek", u", '+1 day', 'weekday 0'", u", '+1 day', 'weekday 0', '+7 days'"},
    {u"ThisMonth", u", 'start of month'", u", 'start of month', '+1 month'"},
    {u"PreviousMonth", u", 'start of month', '-1 month'", u", 'start of month'"},
    {u"NextMonth", u", 'start of month', '+1 month'", u", 'start of month', '+2 months'"},
    {u"ThisYear", u", 'start of year'", u", 'start of year', '+1 year'"},
    {u"PreviousYear", u", 'start of year', '-1 year'", u", 'start of year'"},
    {u"NextYear", u", 'start of year', '+1 year'", u", 'start of year', '+2 years'"},
};

// The match is case-sensitive. Null means no known keyword, and the caller goes on to treat the
// word as an ordinary value.
const DateWord* FindDateWord(std::u16string_view value) {
  if (value.size() < 3 || value.front() != u'[' || value.back() != u']') return nullptr;
  for (const DateWord& word : kDateWords) {
    if (value.substr(1, value.size() - 2) == word.word) return &word;
  }
  return nullptr;
}

// "y-m-d" and "y-m-d h:m:s" with two digits for every part but the year.
std::u16string PaddedDate(const std::u16string& value) {
  std::u16string out;
  std::u16string part;
  const auto flush = [&](char16_t separator) {
    // The first part, the year, is recognized by out still being empty and is left as written.
    // Padding lets dates compare as text: "2026-12-8" becomes "2026-12-08", which sorts before
    // "2026-12-10".
    if (!out.empty() && part.size() == 1) part.insert(part.begin(), u'0');
    out += part;
    if (separator) out += separator;
    part.clear();
  };
  for (const char16_t c : value) {
    if (c >= u'0' && c <= u'9') {
      part += c;
    } else if (c == u'-' || c == u':' || c == u' ') {
      flush(c);
    } else {
      return value;  // not a date text: compared as it stands
    }
  }
  // The last part has no separator after it but may still need its zero.
  flush(0);
  return out;
}

std::optional<long long> Number(const std::u16string& value) {
  // At most 18 characters always fit a long long, so the sum below cannot overflow.
  if (value.empty() || value.size() > 18) return std::nullopt;
  long long number = 0;
  std::size_t i = value[0] == u'-' ? 1 : 0;
  if (i == value.size()) return std::nullopt;
  for (; i < value.size(); ++i) {
    if (value[i] < u'0' || value[i] > u'9') return std::nullopt;
    number = number * 10 + (value[i] - u'0');
  }
  return value[0] == u'-' ? -number : number;
}

// The pattern of a wildcard value: "*" any text, the other characters
// as they are.
std::u16string LikePattern(const std::u16string& value) {
  std::u16string pattern;
  for (const char16_t c : value) {
    if (c == u'*') {
      pattern += u'%';
      continue;
    }
    // Characters special to LIKE get the backslash that Like names in its ESCAPE clause: "5%*"
    // becomes "5\%%".
    if (c == u'%' || c == u'_' || c == u'\\') pattern += u'\\';
    pattern += c;
  }
  return pattern;
}

// Keeps references to the column name and the scope, so it must not outlive the caller's
// arguments. Read is meant for one pass, since pos_ only moves forward.
class Reader {
 public:
  Reader(std::vector<Token> tokens, const std::u16string& column, ColumnType type, bool noCase,
         const ConditionScope& scope)
      : tokens_(std::move(tokens)), column_(column), type_(type), noCase_(noCase && type == ColumnType::kText),
        scope_(scope) {}

  SqlPart Read() {
    // A blank condition restricts nothing: the constant 1 is true for every row.
    if (tokens_.empty()) return {u"1", {}};
    SqlPart part = Expression();
    // Without this check "Open Fixed" would silently be read as "Open".
    if (pos_ != tokens_.size()) throw BadCondition("text after the condition");
    return part;
  }

 private:
  const Token* Peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
  bool Next(Kind kind) {
    if (!Peek() || Peek()->kind != kind) return false;
    ++pos_;
    return true;
  }
  // The reference stays valid while parsing goes on, because tokens_ does not change after
  // construction.
  const Token& Take() {
    if (!Peek()) throw BadCondition("condition ends early");
    return tokens_[pos_++];
  }

  static SqlPart Join(SqlPart a, const char16_t* op, SqlPart b) {
    // The parentheses preserve the grouping inside a larger expression; b's parameters follow a's,
    // just as the texts do.
    a.text = u"(" + a.text + op + b.text + u")";
    a.params.insert(a.params.end(), b.params.begin(), b.params.end());
    return a;
  }

  SqlPart Expression() {
    SqlPart part = Term();
    while (Next(Kind::kOr)) part = Join(std::move(part), u" OR ", Term());
    return part;
  }
  SqlPart Term() {
    SqlPart part = Factor();
    while (Next(Kind::kAnd)) part = Join(std::move(part), u" AND ", Factor());
    return part;
  }
  SqlPart Factor() {
    if (Next(Kind::kNot)) {
      // Negates the next factor only: "Not a AND b" means (NOT a) AND b. SQL's NOT binds looser
      // than a comparison but tighter than AND, so the plain prefix is enough.
      SqlPart part = Factor();
      part.text = u"NOT " + part.text;
      return part;
    }
    if (Next(Kind::kOpen)) {
      SqlPart part = Expression();
      if (!Next(Kind::kClose)) throw BadCondition("unclosed parenthesis");
      part.text = u"(" + part.text + u")";
      return part;
    }
    if (Next(Kind::kLike)) return Like(Value(), false);
    // A value without an operator means equality.
    std::u16string op = u"=";
    if (Peek() && Peek()->kind == Kind::kOperator) op = Take().text;
    return Compare(op, Value());
  }
  const Token& Value() {
    const Token& token = Take();
    // Refuses an operator or connective where a value belongs, as in "= = Open".
    if (token.kind != Kind::kWord && token.kind != Kind::kQuoted) throw BadCondition("value expected");
    return token;
  }

  std::u16string Column() const { return noCase_ ? u"lower(" + column_ + u")" : column_; }
  SqlValue Bound(const std::u16string& text) const {
    if (type_ == ColumnType::kNumber) {
      // Text that is not a whole number falls through and is bound as text.
      if (const auto number = Number(text)) return *number;
    }
    if (type_ == ColumnType::kDate) return PaddedDate(text);
    return text;
  }
  const char16_t* Placeholder() const { return noCase_ ? u"lower(?)" : u"?"; }

  SqlPart Like(const Token& value, bool negated) {
    return {Column() + (negated ? u" NOT LIKE " : u" LIKE ") + Placeholder() + u" ESCAPE '\\'",
            {LikePattern(value.text)}};
  }

  SqlPart Compare(const std::u16string& op, const Token& value) {
    if (value.kind == Kind::kWord) {
      if (Same(value.text, u"[CurrentUser]")) return {Column() + u" " + op + u" " + Placeholder(), {scope_.currentUser}};
      if (type_ == ColumnType::kDate) {
        if (const DateWord* word = FindDateWord(value.text)) return DateKeyword(op, *word);
      }
      if (value.text.find(u'*') != std::u16string::npos) {
        // A pattern has no place in an ordering, so only equality and inequality take wildcards.
        if (op != u"=" && op != u"<>") throw BadCondition("wildcard after a range relation");
        return Like(value, op == u"<>");
      }
    } else if (value.text.empty() && (op == u"=" || op == u"<>")) {
      // An empty quoted text asks for rows without a value, so null and the empty string count
      // alike. Comparing with a bound empty text would miss the nulls.
      return {op == u"=" ? u"(" + column_ + u" IS NULL OR " + column_ + u" = '')"
                         : u"(" + column_ + u" IS NOT NULL AND " + column_ + u" <> '')",
              {}};
    }
    return {Column() + u" " + op + u" " + Placeholder(), {Bound(value.text)}};
  }

  SqlPart DateKeyword(const std::u16string& op, const DateWord& word) {
    // For [ThisMonth] this is "date(?, 'start of month')". The day comes from the scope, not the
    // database clock.
    const std::u16string start = u"date(?" + std::u16string(word.start) + u")";
    if (word.end.empty()) return {u"date(" + column_ + u") " + op + u" " + start, {scope_.today}};
    // A period is a span of days, so even "<>" is refused here.
    if (op != u"=") throw BadCondition("a period after a relation");
    // The end is excluded, so neighbouring periods do not overlap. Today is bound twice, once for
    // each question mark.
    return {u"(date(" + column_ + u") >= " + start + u" AND date(" + column_ + u") < date(?" +
                std::u16string(word.end) + u"))",
            {scope_.today, scope_.today}};
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  const std::u16string& column_;
  ColumnType type_;
  // Set only for text columns, whatever the caller asks; column and value are then both lowered,
  // so the two sides match.
  bool noCase_;
  const ConditionScope& scope_;
};

}  // namespace

SqlPart ConditionToSql(std::u16string_view condition, const std::u16string& column, ColumnType type, bool noCase,
                       const ConditionScope& scope) {
  // The Reader is a temporary that ends with this statement, so the references it keeps stay valid
  // throughout.
  return Reader(Split(condition), column, type, noCase, scope).Read();
}

}  // namespace qv::gateway
