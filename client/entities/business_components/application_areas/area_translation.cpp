/*
 * Translates between the component view of application areas and the resources that hold them.
 * Filters and ids on their way to the server become resource conditions and requests, with the
 * project's offset taken off each id; answers and relation XML on their way back get it added.
 * Some functions read the offset from the project through the link, others are handed it, so
 * InitializeMaps has to have run first. An id that no longer fits a LONG ends a conversion with an
 * error or an empty id list, never with a wrapped id.
 */
#include "client/entities/business_components/application_areas/area_translation.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/entities/business_components/application_areas/area_folders.h"
#include "client/entities/business_components/application_areas/area_state.h"
#include "client/framework/filters/condition_text.h"
#include "platform/text/case.h"

namespace qv::areas {
namespace {

constexpr char16_t kFilterPrefix[] = u"[Filter]";

bool Same(std::u16string_view a, std::u16string_view b) { return qv::text::EqualsNoCase(a, b); }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// The condition records of a filter text ("[Filter]" and records).
std::vector<CFrec> ConditionsOf(const CBstr& filter) {
  std::vector<CFrec> conditions;
  // "[Filter]" is 8 characters long and is cut off unread, so callers to whom the prefix matters
  // check it themselves. A shorter text gives no conditions.
  if (filter.GetLength() < 8) return conditions;
  CFrec reader(filter.Mid(8));
  while (reader.ReadRecord() == 1) {
    CFrec condition;
    // Copied field by field because the reader's next ReadRecord moves on to another record.
    for (int k = 0; k < reader.GetCount(); ++k) condition.Add(reader.GetNameAt(k), reader.GetValueAt(k));
    conditions.push_back(std::move(condition));
  }
  return conditions;
}

// Put into each filter-based request here, so that the server returns application areas only. The
// request by ids has no such condition and relies on RSC_TYPE in the answer instead.
CBstr TypeCondition() {
  CFrec type;
  type.Add(u"TableName", u"RESOURCES");
  type.Add(u"ColumnName", u"RSC_TYPE");
  type.Add(u"LogicalFilter", QuoteFilterValue(CBstr(kAreaType)));
  type.Add(u"NO_CASE", u"");
  return type.WriteText();
}

// The value is written as given: the caller quotes names and paths first and passes folder ids
// bare.
CBstr Condition(const char16_t* column, const CBstr& value) {
  CFrec condition;
  condition.Add(u"TableName", u"RESOURCES");
  condition.Add(u"ColumnName", column);
  condition.Add(u"LogicalFilter", value);
  return condition.WriteText();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. An empty search text would match everywhere and is
// refused.
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The text between the first open tag and the next close tag after it.
bool Inner(const std::u16string& text, std::u16string_view open, std::u16string_view close, std::u16string& inner,
           std::u16string* whole = nullptr) {
  // The outputs are written only when both tags are found. The whole, tags included, lets a caller
  // replace exactly this piece.
  const std::size_t start = text.find(open);
  if (start == std::u16string::npos) return false;
  const std::size_t end = text.find(close, start + open.size());
  if (end == std::u16string::npos) return false;
  inner = text.substr(start + open.size(), end - start - open.size());
  if (whole) *whole = text.substr(start, end + close.size() - start);
  return true;
}

// The markup is matched as literal text, not parsed, so these constants must equal the server's
// spelling character for character.
constexpr char16_t kNameOpen[] = u"<Name><![CDATA[";
constexpr char16_t kNameClose[] = u"]]></Name>";
constexpr char16_t kPathOpen[] = u"<NBPath><![CDATA[";
constexpr char16_t kPathClose[] = u"]]></NBPath>";
constexpr char16_t kAreaSubType[] = u"<SubType>Application Area</SubType>";

// False, the element unchanged, for an id that does not fit once shifted.
bool ShiftId(std::u16string& element, std::u16string_view open, std::u16string_view close, LONG offset,
             std::u16string& bad) {
  std::u16string value, whole;
  // An element without this id has nothing to shift and counts as success.
  if (!Inner(element, open, close, value, &whole)) return true;
  LONG id = 0;
  LONG moved = 0;
  if (!ReadId(value, id) || !ShiftedId(id, offset, moved)) {
    bad = value;
    return false;
  }
  // The tags are part of what is replaced, so the same digits elsewhere in the element stay. With
  // offset 5000000, <OwnerId>12</OwnerId> becomes <OwnerId>5000012</OwnerId>.
  const std::u16string shifted = std::u16string(open) + CBstr(moved).Str() + std::u16string(close);
  ReplaceAll(element, whole, shifted);
  return true;
}

// The path of the element with its backslashes as colons; false without one.
bool ColonPath(const std::u16string& element, std::u16string& path) {
  if (!Inner(element, kPathOpen, kPathClose, path)) return false;
  for (char16_t& c : path) {
    if (c == u'\\') c = u':';
  }
  return true;
}

// A component shows its folder path in its name: the name "Login" with the path "Web\Login"
// becomes "Web:Login". Without both a path and a name the element stays as it is.
void ConvertName(std::u16string& element) {
  std::u16string path, name, whole;
  if (!ColonPath(element, path) || !Inner(element, kNameOpen, kNameClose, name, &whole)) return;
  ReplaceAll(element, whole, std::u16string(kNameOpen) + path + kNameClose);
}

// What one run of ConvertElements looks for: the element's tags, its type before and after, and
// the tags around its id. The views own nothing and are meant for literals.
struct Pass {
  std::u16string_view start, end, resourceType, componentType, idOpen, idClose;
};

// Copies the text piece by piece into a new one and converts the matching elements on the way. The
// caller's text is replaced only at the end, so a false result leaves it unchanged.
bool ConvertElements(std::u16string& text, const Pass& pass, LONG offset, std::u16string* oldPath,
                     std::u16string* newPath, std::u16string& bad) {
  std::u16string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t start = text.find(pass.start, at);
    if (start == std::u16string::npos) {
      out.append(text, at, std::u16string::npos);
      break;
    }
    out.append(text, at, start - at);
    const std::size_t close = text.find(pass.end, start);
    // An element that is never closed runs to the end of the text.
    const std::size_t end = close == std::u16string::npos ? text.size() : close + pass.end.size();
    std::u16string element = text.substr(start, end - start);
    // Both marks are needed: resources of another sub-type, and elements already turned into
    // components, are copied unchanged. This keeps an id from being shifted twice.
    if (element.find(kAreaSubType, 1) != std::u16string::npos &&
        element.find(pass.resourceType, 1) != std::u16string::npos) {
      ReplaceAll(element, pass.resourceType, pass.componentType);
      if (!ShiftId(element, pass.idOpen, pass.idClose, offset, bad)) return false;
      if (oldPath && oldPath->empty()) {
        std::u16string path, whole, ignored;
        if (ColonPath(element, path) && Inner(element, kPathOpen, kPathClose, ignored, &whole)) {
          *oldPath = whole;
          *newPath = std::u16string(kPathOpen) + u"Templates\\" + path + kPathClose;
        }
      }
      ConvertName(element);
    }
    out += element;
    at = end;
  }
  text = std::move(out);
  return true;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Characters beyond ASCII count as part of a word, so digits attached to a foreign letter are not
// mistaken for an id.
bool IsWordChar(char16_t c) {
  return IsDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c > 0x7F;
}

// A condition on component ids (one, or several joined by the filter's
// words, operators and parentheses) with every id as its resource id;
// quoted texts and words stay as they are. False, with the id, for one
// that does not fit.
bool ResourceIdCondition(std::u16string_view value, LONG offset, std::u16string& converted, std::u16string& bad) {
  // Walks the value token by token. With offset 5000000, "5000012 Or 5000013" becomes "12 Or 13";
  // the word between and the blanks are copied as they are.
  converted.clear();
  std::size_t at = 0;
  while (at < value.size()) {
    const char16_t c = value[at];
    std::size_t end = at + 1;
    if (c == u'"' || c == u'\'') {
      while (end < value.size() && value[end] != c) end += value[end] == u'\\' ? 2 : 1;
      // An unclosed quote, or a backslash as the last character, can carry the end past the text;
      // it is brought back to the size here.
      end = std::min(end + 1, value.size());
    } else if (IsWordChar(c) || (c == u'-' && end < value.size() && IsDigit(value[end]))) {
      while (end < value.size() && IsWordChar(value[end])) ++end;
      const std::u16string_view word = value.substr(at, end - at);
      const std::u16string_view digits = word.front() == u'-' ? word.substr(1) : word;
      // Only a word made of digits alone, with an optional minus sign, is an id; "12a" is copied
      // as it stands.
      if (std::all_of(digits.begin(), digits.end(), IsDigit)) {
        LONG id = 0;
        LONG resource = 0;
        if (!ReadId(word, id) || !ShiftedId(id, -offset, resource)) {
          bad = std::u16string(word);
          return false;
        }
        converted += CBstr(resource).Str();
        at = end;
        continue;
      }
    }
    converted += value.substr(at, end - at);
    at = end;
  }
  return true;
}

// The name inside a condition's double quotes, its escapes undone when the
// whole value is one quoted name; empty when it has no pair of quotes.
std::u16string QuotedName(const std::u16string& value) {
  // Unquoting works on a copy, so the original value is still there for the search below.
  std::u16string whole = value;
  if (!whole.empty() && whole.front() == u'"' && qv::filters::UnquoteValue(whole)) return whole;
  // For a value with something around the quotes, such as = "Login", the text between the first
  // and the last quote is taken with its escapes left in.
  const std::size_t first = value.find(u'"');
  const std::size_t last = value.rfind(u'"');
  return first != std::u16string::npos && last > first ? value.substr(first + 1, last - first - 1) : u"";
}

// A converted name or path, always quoted: a name holding a blank, a
// filter word, a parenthesis or a wildcard stays that one literal name.
CBstr Literal(std::u16string_view text) { return CBstr(qv::filters::QuoteValue(text)); }

}  // namespace

// Decides whether a component query is meant for application areas: by the owner folder, by a
// condition on that folder, or by an id above the offset. One matching condition is enough.
bool IsApplicationAreaQuery(const CBstr& filter, LONG ownerFolderId, LONG offset) {
  if (ownerFolderId == kTemplatesFolder) return true;
  for (const CFrec& c : ConditionsOf(filter)) {
    if (!c.Exists(u"TableName") || !c.Exists(u"ColumnName") || !c.Exists(u"LogicalFilter")) continue;
    if (!Same(c.Get(u"TableName").View(), u"COMPONENT")) continue;
    const CBstr& column = c.Get(u"ColumnName");
    const std::u16string_view value = Trim(c.Get(u"LogicalFilter").View());
    // The value has to be exactly this folder id; "2 Or 3" does not match.
    if (Same(column.View(), u"CO_FOLDER_ID") && value == u"2") return true;
    // Only the leading number is looked at, so "5000012 Or 7" is decided by 5000012. Without the
    // test for a positive offset, every positive id would pass in a project whose offset is not
    // known yet.
    if (Same(column.View(), u"CO_ID") && offset > 0 && LeadingNumber(value) > offset) return true;
  }
  return false;
}

// The prefix is tested here because ConditionsOf cuts off 8 characters without looking at them.
// The script type must match as a whole, apart from case.
bool IsScriptTypeQuery(const CBstr& filter) {
  if (filter.Find(kFilterPrefix) < 0) return false;
  for (const CFrec& c : ConditionsOf(filter)) {
    if (Same(c.Get(u"TableName").View(), u"COMPONENT") && Same(c.Get(u"ColumnName").View(), u"CO_SCRIPT_TYPE") &&
        Same(c.Get(u"LogicalFilter").View(), u"BR-KW Or BR-SCRIPTED")) {
      return true;
    }
  }
  return false;
}

// Gives the records without the "[Filter]" prefix, which the caller puts in front. The output is
// written only on success.
HRESULT ConvertComponentFilter(const CRemApiLinkXPtr& link, const CBstr& filter, CBstr& conditions) {
  const LONG offset = IdOffset(link);
  std::u16string out = TypeCondition().Str();
  for (const CFrec& c : ConditionsOf(filter)) {
    const CBstr column = c.Get(u"ColumnName");
    // The component folder is a fixed number that no resource has as its parent; the real folder
    // is worked out from the name below.
    if (Same(column.View(), u"CO_FOLDER_ID")) continue;
    const CBstr resource = ResourceColumnOf(column);
    // A column without a counterpart in the map cannot be asked of a resource, so its condition is
    // left out.
    if (resource.IsEmpty()) continue;
    CFrec converted;
    converted.Add(u"TableName", u"RESOURCES");
    converted.Add(u"ColumnName", resource);
    if (c.Exists(u"LogicalFilter")) {
      std::u16string value(Trim(c.Get(u"LogicalFilter").View()));
      if (resource == u"RSC_ID") {
        std::u16string ids, bad;
        // Ids may be joined by words and parentheses, so the condition is converted as a whole and
        // not read as one number.
        if (!ResourceIdCondition(value, offset, ids, bad)) return IdOutOfRange(bad);
        converted.Add(u"LogicalFilter", CBstr(std::move(ids)));
      } else if (resource == u"RSC_NAME") {
        value = QuotedName(value);
        const std::size_t colon = value.rfind(u':');
        if (colon == std::u16string::npos) {
          // A name without a colon has no folder part, so it is looked for directly in one of the
          // two known folders.
          const LONG folder = Same(value, kTemplateName) ? SystemFolderId(link) : AreasFolderId(link);
          out += Condition(u"RSC_PARENT_ID", CBstr(folder)).Str();
        } else {
          // Undoes the colon names shown to the user: "Web:Forms:Login" is split at the last colon
          // into the path "Web\Forms", sent as a condition of its own, and the name "Login".
          std::u16string path = value.substr(0, colon);
          for (char16_t& ch : path) {
            if (ch == u':') ch = u'\\';
          }
          out += Condition(u"RSC_FULL_PATH", Literal(path)).Str();
          value = value.substr(colon + 1);
        }
        converted.Add(u"LogicalFilter", Literal(value));
      } else {
        converted.Add(u"LogicalFilter", QuoteFilterValue(CBstr(value)));
      }
    }
    // Other fields, such as the sort settings, go over unchanged. Table, column and logical filter
    // were written above in converted form and must not appear twice; the visual filter is not
    // passed on.
    for (int k = 0; k < c.GetCount(); ++k) {
      const std::u16string_view name = c.GetNameAt(k).View();
      if (Same(name, u"TableName") || Same(name, u"ColumnName") || Same(name, u"VisualFilter") ||
          Same(name, u"LogicalFilter")) {
        continue;
      }
      converted.Add(name, c.GetValueAt(k));
    }
    out += converted.WriteText().Str();
  }
  conditions = CBstr(std::move(out));
  return S_OK;
}

HRESULT BuildResourceListRequest(const CRemApiLinkXPtr& link, const CBstr& filter, LONG limit, CFrec& request) {
  CBstr conditions;
  const HRESULT hr = ConvertComponentFilter(link, filter, conditions);
  // The request has not been touched at this point, so a failed conversion leaves no half-filled
  // request.
  if (FAILED(hr)) return hr;
  request.Add(u"IDS", CBstr(Trim((CBstr(kFilterPrefix) + conditions).View())));
  request.Add(u"FIELDS", ResourceFieldList());
  request.AddLong(u"LIMIT", limit);
  return S_OK;
}

// Needs neither link nor offset, as its only condition is the type and no id is named.
void BuildAllApplicationAreasRequest(LONG limit, CFrec& request) {
  request.Add(u"IDS", CBstr(kFilterPrefix) + TypeCondition());
  request.Add(u"TABLE_NAME", u"RESOURCES");
  request.Add(u"FIELDS", ResourceFieldList());
  request.AddLong(u"LIMIT", limit);
}

void BuildResourceRequestByIds(const CBstr& keyText, LONG offset, CFrec& request) {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(keyText);
  // The text may be a full entity key or just a number; what cannot be parsed as a key is read as
  // a number.
  const LONG id = key ? key->GetId() : LeadingNumber(keyText.View());
  CBstr ids;
  // The result is not checked because a failed conversion empties the list. With offset 5000000,
  // 5000012 asks for resource 12, while 7, a plain component, asks for no id.
  ComponentIdsToResourceIds(CBstr(id), offset, ids);
  request.Add(u"IDS", ids);
  // RSC_TYPE is not in the column map and is requested extra, so that ConvertResourceAnswer can
  // drop a resource of another type.
  request.Add(u"FIELDS", ResourceFieldList() + CBstr(u",RSC_TYPE"));
  request.Add(u"NEW", u"0");
  request.Add(u"INCLUDE_RELATED_DATA", u"");
  // A baseline goes before a version and at most one of them is sent. A plain number has no key;
  // both casts then give null and neither is added.
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(key.get())) {
    request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
  }
  request.Add(u"TABLE_NAME", u"RESOURCES");
}

// The answer has two levels: outer records with ID and FIELDS, and in FIELDS a packed record with
// the columns. Both levels carry the id, and both are shifted alike. One id that does not fit
// fails the whole answer, and the output is not written.
HRESULT ConvertResourceAnswer(const CRemApiLinkXPtr& link, const CBstr& answer, CBstr& converted) {
  if (answer.IsEmpty()) {
    converted = answer;
    return S_OK;
  }
  const LONG offset = IdOffset(link);
  const std::vector<CBstr> columns = ComponentColumnNames();
  CFolderPaths paths(link);
  // The system folder is looked up at most once per answer, and only when a parent turns up. The
  // separate flag also remembers a lookup that found nothing.
  bool systemKnown = false;
  LONG system = -1;
  std::u16string out;
  CFrec reader(answer);
  while (reader.ReadRecord() == 1) {
    CFrec record;
    bool keep = true;
    for (int k = 0; k < reader.GetCount() && keep; ++k) {
      const CBstr& name = reader.GetNameAt(k);
      const CBstr& value = reader.GetValueAt(k);
      if (Same(name.View(), u"ID")) {
        LONG id = 0;
        LONG component = 0;
        if (!ReadId(value.View(), id) || !ShiftedId(id, offset, component)) return IdOutOfRange(value.View());
        record.AddLong(u"ID", component);
        continue;
      }
      if (!Same(name.View(), u"FIELDS")) {
        record.Add(name, value);
        continue;
      }
      CFrec fields(value);
      fields.ReadRecord();
      // An answer without RSC_TYPE passes, since the list requests do not ask for it and already
      // filter by type.
      if (fields.Exists(u"RSC_TYPE") && !Same(Trim(fields.Get(u"RSC_TYPE").View()), kAreaType)) {
        keep = false;
        break;
      }
      CFrec emitted;
      LONG parent = -1;
      bool named = false;
      CBstr remembered;
      for (int f = 0; f < fields.GetCount(); ++f) {
        const CBstr column(Trim(fields.GetNameAt(f).View()));
        const CBstr component = ComponentColumnOf(column);
        // Columns outside the map, RSC_TYPE among them, have no place in a component record.
        if (component.IsEmpty()) continue;
        const CBstr& given = fields.GetValueAt(f);
        if (column == u"RSC_PARENT_ID") {
          parent = LeadingNumber(given.View());
          if (!systemKnown) {
            system = SystemFolderId(link);
            systemKnown = true;
          }
          // The test for a positive folder id keeps a missing system folder from matching a parent
          // that reads as 0 or -1.
          if (system > 0 && parent == system) emitted.Add(u"CO_FLCA_COMPONENT_TYPE", kFlceeType);
          // Every application area is shown in the one templates folder; its real parent is used
          // only to build the name.
          emitted.AddLong(u"CO_FOLDER_ID", kTemplatesFolder);
        } else if (column == u"RSC_ID") {
          LONG id = 0;
          LONG component = 0;
          if (!ReadId(given.View(), id) || !ShiftedId(id, offset, component)) return IdOutOfRange(given.View());
          emitted.AddLong(u"CO_ID", component);
        } else if (column == u"RSC_NAME") {
          // Held back until all fields are read, because the name needs the parent, which may come
          // later in the record.
          named = true;
          remembered = given;
        } else {
          emitted.Add(component, given);
        }
      }
      if (named) {
        const int colon = [&] {
          const std::size_t at = remembered.View().rfind(u':');
          return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
        }();
        // Only the part behind the last colon is the resource's own name: "Web:Login" gives
        // "Login", and the folder part is built anew from the parent.
        const CBstr last = colon < 0 ? remembered : remembered.Mid(colon + 1);
        CBstr shown = remembered;
        // The template keeps its name as received, without a folder path in front.
        if (!Same(last.View(), kTemplateName)) {
          const HRESULT hr = paths.ComponentName(parent, last, shown);
          if (FAILED(hr)) return hr;
        }
        emitted.Add(u"CO_NAME", shown);
      }
      // Component fields that no resource column supplies are added empty, so readers find each
      // known field present.
      for (const CBstr& column : columns) {
        if (!emitted.Exists(column)) emitted.Add(column, u"");
      }
      record.Add(u"FIELDS", emitted.WriteText());
    }
    if (keep) out += record.WriteText().Str();
  }
  converted = CBstr(std::move(out));
  return S_OK;
}

// All or nothing: with offset 5000000, "5000012,5000013" becomes "12,13", but "5000012,7" gives an
// empty list and false, because 7 is an ordinary component. An unknown offset fails too.
bool ComponentIdsToResourceIds(const CBstr& ids, LONG offset, CBstr& resourceIds) {
  std::vector<CBstr> parts;
  ids.SplitByChar(u',', parts);
  std::u16string out;
  bool every = true;
  for (const CBstr& part : parts) {
    LONG id = 0;
    // An id equal to the offset would become resource 0 and is refused as well. Past this test the
    // subtraction below cannot overflow.
    if (offset <= 0 || !ReadId(part.View(), id) || id <= offset) {
      every = false;
      break;
    }
    if (!out.empty()) out += u',';
    out += CBstr(id - offset).Str();
  }
  // A list that did not pass names no resources at all.
  resourceIds = every ? CBstr(std::move(out)) : CBstr();
  return every && !parts.empty();
}

// Blank parts are skipped here, so "12, ,13" with offset 5000000 gives "5000012,5000013". A list
// with no id at all returns false.
bool ResourceIdsToComponentIds(const CBstr& ids, LONG offset, CBstr& componentIds) {
  std::vector<CBstr> parts;
  ids.SplitByChar(u',', parts);
  std::u16string out;
  for (const CBstr& part : parts) {
    if (Trim(part.View()).empty()) continue;
    LONG id = 0;
    LONG component = 0;
    // No component has an id that does not fit: such a list names none.
    if (!ReadId(part.View(), id) || !ShiftedId(id, offset, component)) {
      componentIds = CBstr();
      return false;
    }
    if (!out.empty()) out += u',';
    out += CBstr(component).Str();
  }
  componentIds = CBstr(out);
  return !out.empty();
}

// Each side is judged by itself, so a relation between an ordinary component and an application
// area changes on one side only.
void ConvertRelationRecord(CFrec& record, LONG offset) {
  if (offset <= 0) return;
  const std::pair<const char16_t*, const char16_t*> sides[] = {{u"ASR_RELATED_ID", u"ASR_RELATED_TYPE"},
                                                               {u"OWNER_ID", u"OWNER_TYPE"}};
  for (const auto& [idColumn, typeColumn] : sides) {
    if (!Same(Trim(record.Get(typeColumn).View()), u"COMPONENT")) continue;
    LONG id = 0;
    // An id up to the offset belongs to an ordinary component and stays, as does one that cannot
    // be read.
    if (!ReadId(record.Get(idColumn).View(), id) || id <= offset) continue;
    // Id and type change together: 5000012 of COMPONENT becomes 12 of RESOURCES. One without the
    // other would name a different item.
    record.Set(idColumn, CBstr(id - offset));
    record.Set(typeColumn, u"RESOURCES");
  }
}

HRESULT ConvertRelationsXml(std::u16string& text, LONG offset) {
  // Worked on a copy: a text with an id that does not fit is left whole.
  std::u16string bad;
  std::u16string converted = text;
  const std::size_t owner = converted.find(u"<Owner>");
  if (owner != std::u16string::npos) {
    std::u16string part = converted.substr(owner);
    if (part.find(kAreaSubType, 1) != std::u16string::npos) {
      if (!ShiftId(part, u"<OwnerId>", u"</OwnerId>", offset, bad)) return IdOutOfRange(bad);
      ConvertName(part);
      // The new type also makes the owner pass below skip this owner, whose id has already been
      // shifted.
      ReplaceAll(part, u"<OwnerType>RESOURCES</OwnerType>", u"<OwnerType>COMPONENT</OwnerType>");
      converted = converted.substr(0, owner) + part;
    }
  }
  std::u16string oldPath, newPath;
  // Elements are judged one at a time, so a relation to another kind of resource keeps its
  // RelatedId and RelatedType.
  if (!ConvertElements(converted,
                       {u"<Owner>", u"</Owner>", u"<OwnerType>RESOURCES</OwnerType>",
                        u"<OwnerType>COMPONENT</OwnerType>", u"<OwnerId>", u"</OwnerId>"},
                       offset, &oldPath, &newPath, bad) ||
      !ConvertElements(converted,
                       {u"<Relation>", u"</Relation>", u"<RelatedType>RESOURCES</RelatedType>",
                        u"<RelatedType>COMPONENT</RelatedType>", u"<RelatedId>", u"</RelatedId>"},
                       offset, nullptr, nullptr, bad)) {
    return IdOutOfRange(bad);
  }
  if (!oldPath.empty()) ReplaceAll(converted, oldPath, newPath);
  text = std::move(converted);
  return S_OK;
}

}  // namespace qv::areas
