// The server's side of the defects' own requests, from the project store's
// BUG table: a direct creation by summary, the removal with the change
// sets each removed defect was linked to, the defects similar to a text or
// to another defect, and the change sets that link a defect.
#include <algorithm>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// What follows this prefix in IDS is the id of a defect: "[BUGLINKS]12" asks for the changes
// linked to defect 12.
constexpr std::u16string_view kBugLinksFilter = u"[BUGLINKS]";

// The words of a text, in lower case, each once: runs of letters and
// digits of at least three characters.
std::set<std::u16string> WordsOf(const std::u16string& text) {
  // "Login fails on v2" gives "fails" and "login"; "on" and "v2" are too short to be kept.
  std::set<std::u16string> words;
  std::u16string word;
  // Ends the word being gathered. The buffer is cleared even when the word is too short, or its
  // letters would run into the next word.
  const auto flush = [&] {
    if (word.size() >= 3) words.insert(word);
    word.clear();
  };
  for (const char16_t c : text) {
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')) {
      word += c;
    } else if (c >= u'A' && c <= u'Z') {
      word += static_cast<char16_t>(c - u'A' + u'a');
    } else if (c > 0x7F) {
      // Characters beyond ASCII join the word unchanged. They are not lower-cased, so two words
      // that differ only in the case of such a letter do not match.
      word += c;
    } else {
      flush();
    }
  }
  // A text that ends in a letter or digit has no separator to end its last word.
  flush();
  return words;
}

// Each id goes through a number and back to text, so that ids from requests and from stored lists
// can be compared as strings. Empty pieces are dropped; order and repeats are kept.
std::vector<std::u16string> IdsIn(const std::u16string& text) {
  std::vector<std::u16string> ids;
  for (const std::u16string& id : Split(text)) {
    if (!id.empty()) ids.push_back(Decimal(IdOf(CBstr(id))));
  }
  return ids;
}

// "3,5,7" without "5" is "3,7". With an empty id nothing is taken out and the list is only
// rewritten in its plain form, which BugDelete uses for its comparison.
std::u16string Without(const std::u16string& list, const std::u16string& id) {
  std::u16string kept;
  for (const std::u16string& each : IdsIn(list)) {
    if (each != id) kept += (kept.empty() ? u"" : u",") + each;
  }
  return kept;
}

}  // namespace

// The fixed columns are listed by hand and the numbered user columns are appended by the loops
// below, all of them as text.
TableSchema BugSchema() {
  TableSchema schema{u"BUG", u"BG_BUG_ID", {}, u"", u""};
  const ColumnType text = ColumnType::kText;
  const ColumnType number = ColumnType::kNumber;
  schema.columns = {
      {u"BG_STATUS", text},           {u"BG_DETECTED_BY", text},        {u"BG_DETECTED_IN_REL", number},
      {u"BG_DETECTED_IN_RCYC", number}, {u"BG_TARGET_REL", number},     {u"BG_TARGET_RCYC", number},
      {u"BG_SUBJECT", number},        {u"BG_HAS_CHANGE", text},         {u"BG_HAS_LINKAGE", text},
      {u"BG_HAS_OTHERS_LINKAGE", text}, {u"BG_TO_MAIL", text},          {u"ALERT_DATA", text},
      {u"BG_ACTUAL_FIX_TIME", number}, {u"BG_ATTACHMENT", text},        {u"BG_CLOSING_DATE", text},
      {u"BG_CLOSING_VERSION", text},  {u"BG_CYCLE_ID", number},         {u"BG_CYCLE_REFERENCE", text},
      {u"BG_DESCRIPTION", text},      {u"BG_DETECTION_DATE", text},     {u"BG_DETECTION_VERSION", text},
      {u"BG_DEV_COMMENTS", text},     {u"BG_ESTIMATED_FIX_TIME", number}, {u"BG_EXTENDED_REFERENCE", text},
      {u"BG_PLANNED_CLOSING_VER", text}, {u"BG_PRIORITY", text},        {u"BG_PROJECT", text},
      {u"BG_REPRODUCIBLE", text},     {u"BG_RESPONSIBLE", text},        {u"BG_RUN_REFERENCE", number},
      {u"BG_SEVERITY", text},         {u"BG_STEP_REFERENCE", number},   {u"BG_SUMMARY", text},
      {u"BG_TASK_STATUS", text},      {u"BG_TEST_REFERENCE", number},   {u"BG_BUG_VER_STAMP", number},
      {u"BG_VTS", text},
  };
  // Numbers below ten get a leading zero, so the names run from BG_USER_01 to BG_USER_24.
  for (int i = 1; i <= 24; ++i) {
    schema.columns.push_back({std::u16string(u"BG_USER_") + (i < 10 ? u"0" : u"") + Decimal(i), text});
  }
  // The zero is part of the literal here, which fits one-digit numbers only.
  for (int i = 1; i <= 6; ++i) schema.columns.push_back({u"BG_USER_HR_0" + Decimal(i), text});
  return schema;
}

// The post function is captured by value, so the PostBug handler keeps its own copy after this
// call returns.
void EntityRequests::ServeDefects(Gateway& gateway, PostFunction post) {
  gateway.Handle(u"PostBug", [this, post](const GatewayRequest& r) { return BugPost(post, r); });
  gateway.Handle(u"DeleteBug", [this](const GatewayRequest& r) { return BugDelete(r); });
  gateway.Handle(u"GetSimilarBugsByText", [this](const GatewayRequest& r) { return SimilarBugs(r, false); });
  gateway.Handle(u"GetSimilarBugsById", [this](const GatewayRequest& r) { return SimilarBugs(r, true); });
  // The change sets that link a defect, beside the changes' other lists.
  gateway.Handle(u"GetChangeValue", [this](const GatewayRequest& r) {
    const CFrec asked = RequestRecord(r);
    // A request for a new row, or one whose IDS lacks the prefix, is an ordinary fetch of changes.
    // An IDS shorter than the prefix just compares unequal.
    if (asked.Exists(u"NEW") || asked.Get(u"IDS").View().substr(0, kBugLinksFilter.size()) != kBugLinksFilter) {
      return Fetch(u"CHANGE", r);
    }
    return Serve(lock_, [&]() -> Reply {
      // The id is put in the same plain form IdsIn gives. Whole ids are then compared, so defect
      // 12 is not found in a change linked only to 112.
      const std::u16string defect = Decimal(IdOf(CBstr(asked.Get(u"IDS").View().substr(kBugLinksFilter.size()))));
      std::vector<long long> ids;
      for (const ListRow& row : AllRows(store_, u"CHANGE", u"CH_BUG_LINKS")) {
        const std::vector<std::u16string> links = IdsIn(ValueOf(row, u"CH_BUG_LINKS"));
        if (std::find(links.begin(), links.end(), defect) != links.end()) ids.push_back(row.id);
      }
      return Answer().Text(RowsAnswer(store_, u"CHANGE", ids, asked.Get(u"FIELDS").Str()));
    });
  });
}

// With an id set, BugPost answers a direct creation with that id and stores nothing. An empty
// optional brings the normal creation back.
void EntityRequests::SetCreatedBugId(std::optional<long long> id) {
  const std::lock_guard guard(lock_);
  createdBugId_ = id;
}

// Tells three requests apart. METHOD "CREATE" without TYPE makes a defect from NEW_VALUES; another
// METHOD, or any TYPE, goes to the general Post; a request with neither is the direct creation by
// summary.
Reply EntityRequests::BugPost(const PostFunction& post, const GatewayRequest& request) {
  const CFrec asked = RequestRecord(request);
  const bool created = asked.Get(u"METHOD") == u"CREATE" && !asked.Exists(u"TYPE");
  // An entity's post of changes, and a list's post, are the table's post
  // as any.
  if (!created && (asked.Exists(u"METHOD") || asked.Exists(u"TYPE"))) return Post(post, request);
  return Serve(lock_, [&]() -> Reply {
    CFrec answer;
    if (created) {
      // A new defect the client posts: what it did not say, the server's
      // defaults say.
      Values values = ValuesOf(store_, u"BUG", asked.Get(u"NEW_VALUES"));
      // A column sent with an empty value counts as not given, so the default replaces it.
      const auto given = [&](const std::u16string& column) {
        for (const auto& [name, value] : values) {
          if (name == column && !value.empty()) return true;
        }
        return false;
      };
      if (!given(u"BG_STATUS")) Assign(values, u"BG_STATUS", u"New");
      if (!given(u"BG_DETECTED_BY")) Assign(values, u"BG_DETECTED_BY", user_.user);
      // The forced values go in last, after what the client sent and after the defaults.
      for (const auto& [column, value] : post.forcedOnCreate) Assign(values, column, value);
      const long long id = store_.NextId(u"BUG");
      store_.Insert(u"BUG", id, values);
      CFrec fields;
      // All the stored values are sent back, defaults and forced ones included, so the client
      // learns what it did not send itself.
      for (const auto& [column, value] : values) fields.Add(column, value);
      answer.Add(u"ID", Decimal(id));
      answer.Add(u"FIELDS", fields.WriteText());
      return Answer().Text(answer.WriteText().Str());
    }
    // Only the direct creation gets this far; the creation from NEW_VALUES has already returned.
    if (createdBugId_) {
      // The server's failure to make the defect, as it answers it.
      answer.Add(u"ID", Decimal(*createdBugId_));
      return Answer().Text(answer.WriteText().Str());
    }
    Values values;
    Assign(values, u"BG_STATUS", u"New");
    Assign(values, u"BG_DETECTED_BY", user_.user);
    if (asked.Exists(u"BG_SUMMARY")) Assign(values, u"BG_SUMMARY", asked.Get(u"BG_SUMMARY").Str());
    for (const auto& [column, value] : post.forcedOnCreate) Assign(values, column, value);
    const long long id = store_.NextId(u"BUG");
    store_.Insert(u"BUG", id, values);
    answer.Add(u"ID", Decimal(id));
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::BugDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::vector<std::u16string> ids = IdsIn(asked.Get(u"IDS").Str());
    if (ids.empty()) throw BadRequest("no ids");
    // Every id is looked up before anything is removed, so a request with one unknown defect
    // leaves the store as it was.
    for (const std::u16string& id : ids) {
      if (!store_.HasRow(u"BUG", IdOf(CBstr(id)))) throw NotFound("no such defect");
    }
    // A store may lack these columns. The steps that need them are then skipped, and CHLINKS is
    // answered empty.
    const bool changes = store_.HasColumn(u"CHANGE", u"CH_BUG_LINKS");
    const bool links = store_.HasColumn(u"LINK", u"LN_BUG_ID") && store_.HasColumn(u"LINK", u"LN_ENTITY_TYPE");
    CFrec data;
    for (const std::u16string& id : ids) {
      // The change sets that linked the defect no longer do.
      std::u16string linked;
      if (changes) {
        for (const ListRow& row : AllRows(store_, u"CHANGE", u"CH_BUG_LINKS")) {
          const std::u16string before = ValueOf(row, u"CH_BUG_LINKS");
          const std::u16string after = Without(before, id);
          // Both sides are in the same plain form, so they are equal just when the defect was not
          // in the list. For "4,9", removing 9 compares "4" with "4,9" and updates the change;
          // removing 5 leaves them equal and skips it.
          if (after == Without(before, u"")) continue;
          store_.Update(u"CHANGE", row.id, u"CH_BUG_LINKS", after);
          linked += (linked.empty() ? u"" : u",") + Decimal(row.id);
        }
      }
      // Nor do the links from or to it stay.
      if (links) {
        for (const ListRow& row : AllRows(store_, u"LINK", u"LN_BUG_ID,LN_ENTITY_ID,LN_ENTITY_TYPE")) {
          // The type is checked with the id because LN_ENTITY_ID may be the same number for a row
          // of another table. LN_BUG_ID needs no such check.
          const bool from = ValueOf(row, u"LN_ENTITY_TYPE") == u"BUG" && ValueOf(row, u"LN_ENTITY_ID") == id;
          if (ValueOf(row, u"LN_BUG_ID") == id || from) store_.Delete(u"LINK", row.id);
        }
      }
      store_.Delete(u"BUG", IdOf(CBstr(id)));
      // One record for each removed defect, in the order of the request, pairs it with the changes
      // that were updated for it.
      data.Add(u"ID", id);
      data.Add(u"CHLINKS", linked);
      data.EndRecord();
    }
    CFrec answer;
    std::u16string removed;
    for (const std::u16string& id : ids) removed += (removed.empty() ? u"" : u",") + id;
    answer.Add(u"IDS", removed);
    answer.Add(u"DATA", data.GetText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::SimilarBugs(const GatewayRequest& request, bool byId) {
  return Serve(lock_, [&]() -> Reply {
    if (!request.call) throw BadRequest("no call");
    // The second input is the least share of the words, in percent, that a defect must have. The
    // first input is the defect's id or the text, as byId says.
    const long long ratio = request.call->IntInput(1);
    if (ratio < 0 || ratio > 100) throw BadRequest("ratio out of range");
    std::u16string pattern;
    // Set only in a search by defect, so that the defect does not come up as similar to itself.
    long long self = -1;
    if (byId) {
      self = request.call->IntInput(0);
      if (!store_.HasRow(u"BUG", self)) throw NotFound("no such defect");
      for (const ListRow& row : AllRows(store_, u"BUG", u"BG_SUMMARY")) {
        if (row.id == self) pattern = ValueOf(row, u"BG_SUMMARY");
      }
    } else {
      pattern = request.call->TextInput(0);
    }
    const std::set<std::u16string> wanted = WordsOf(pattern);
    struct Found {
      long long id;
      long long ratio;
    };
    std::vector<Found> found;
    // A pattern with no usable word has an empty answer. The check also keeps the division by
    // wanted.size() from dividing by zero.
    if (!wanted.empty()) {
      for (const ListRow& row : AllRows(store_, u"BUG", u"BG_SUMMARY,BG_DESCRIPTION")) {
        if (row.id == self) continue;
        const std::set<std::u16string> words =
            WordsOf(ValueOf(row, u"BG_SUMMARY") + u" " + ValueOf(row, u"BG_DESCRIPTION"));
        long long shared = 0;
        // Both sides are sets, so a word counts once however often the defect repeats it.
        for (const std::u16string& word : wanted) shared += words.count(word);
        // The share is of the wanted words, not of the defect's own, and is rounded down: two of
        // three words score 66 and do not meet a ratio of 67.
        const long long score = shared * 100 / static_cast<long long>(wanted.size());
        // Without the first condition, a ratio of 0 would return every defect, even those sharing
        // no word.
        if (shared > 0 && score >= ratio) found.push_back({row.id, score});
      }
    }
    // The most similar first; equals by id.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.ratio > b.ratio; });
    CFrec answer;
    for (const Found& each : found) {
      answer.Add(u"BG_BUG_ID", Decimal(each.id));
      answer.Add(u"Ratio", Decimal(each.ratio));
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  });
}

}  // namespace qv::gateway
