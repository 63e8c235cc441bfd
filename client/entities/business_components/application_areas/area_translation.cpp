#include "client/entities/business_components/application_areas/area_translation.h"

#include <memory>
#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/entities/business_components/application_areas/area_folders.h"
#include "client/entities/business_components/application_areas/area_state.h"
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
  if (filter.GetLength() < 8) return conditions;
  CFrec reader(filter.Mid(8));
  while (reader.ReadRecord() == 1) {
    CFrec condition;
    for (int k = 0; k < reader.GetCount(); ++k) condition.Add(reader.GetNameAt(k), reader.GetValueAt(k));
    conditions.push_back(std::move(condition));
  }
  return conditions;
}

CBstr TypeCondition() {
  CFrec type;
  type.Add(u"TableName", u"RESOURCES");
  type.Add(u"ColumnName", u"RSC_TYPE");
  type.Add(u"LogicalFilter", QuoteFilterValue(CBstr(kAreaType)));
  type.Add(u"NO_CASE", u"");
  return type.WriteText();
}

CBstr Condition(const char16_t* column, const CBstr& value) {
  CFrec condition;
  condition.Add(u"TableName", u"RESOURCES");
  condition.Add(u"ColumnName", column);
  condition.Add(u"LogicalFilter", value);
  return condition.WriteText();
}

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The text between the first open tag and the next close tag after it.
bool Inner(const std::u16string& text, std::u16string_view open, std::u16string_view close, std::u16string& inner,
           std::u16string* whole = nullptr) {
  const std::size_t start = text.find(open);
  if (start == std::u16string::npos) return false;
  const std::size_t end = text.find(close, start + open.size());
  if (end == std::u16string::npos) return false;
  inner = text.substr(start + open.size(), end - start - open.size());
  if (whole) *whole = text.substr(start, end + close.size() - start);
  return true;
}

constexpr char16_t kNameOpen[] = u"<Name><![CDATA[";
constexpr char16_t kNameClose[] = u"]]></Name>";
constexpr char16_t kPathOpen[] = u"<NBPath><![CDATA[";
constexpr char16_t kPathClose[] = u"]]></NBPath>";
constexpr char16_t kAreaSubType[] = u"<SubType>Application Area</SubType>";

void ShiftId(std::u16string& element, std::u16string_view open, std::u16string_view close, LONG offset) {
  std::u16string value, whole;
  if (!Inner(element, open, close, value, &whole)) return;
  const std::u16string shifted =
      std::u16string(open) + CBstr(LeadingNumber(value) + offset).Str() + std::u16string(close);
  ReplaceAll(element, whole, shifted);
}

// The path of the element with its backslashes as colons; false without one.
bool ColonPath(const std::u16string& element, std::u16string& path) {
  if (!Inner(element, kPathOpen, kPathClose, path)) return false;
  for (char16_t& c : path) {
    if (c == u'\\') c = u':';
  }
  return true;
}

void ConvertName(std::u16string& element) {
  std::u16string path, name, whole;
  if (!ColonPath(element, path) || !Inner(element, kNameOpen, kNameClose, name, &whole)) return;
  ReplaceAll(element, whole, std::u16string(kNameOpen) + path + kNameClose);
}

struct Pass {
  std::u16string_view start, end, resourceType, componentType, idOpen, idClose;
};

void ConvertElements(std::u16string& text, const Pass& pass, LONG offset, std::u16string* oldPath,
                     std::u16string* newPath) {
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
    const std::size_t end = close == std::u16string::npos ? text.size() : close + pass.end.size();
    std::u16string element = text.substr(start, end - start);
    if (element.find(kAreaSubType, 1) != std::u16string::npos &&
        element.find(pass.resourceType, 1) != std::u16string::npos) {
      ReplaceAll(element, pass.resourceType, pass.componentType);
      ShiftId(element, pass.idOpen, pass.idClose, offset);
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
}

}  // namespace

bool IsApplicationAreaQuery(const CBstr& filter, LONG ownerFolderId, LONG offset) {
  if (ownerFolderId == kTemplatesFolder) return true;
  for (const CFrec& c : ConditionsOf(filter)) {
    if (!c.Exists(u"TableName") || !c.Exists(u"ColumnName") || !c.Exists(u"LogicalFilter")) continue;
    if (!Same(c.Get(u"TableName").View(), u"COMPONENT")) continue;
    const CBstr& column = c.Get(u"ColumnName");
    const std::u16string_view value = Trim(c.Get(u"LogicalFilter").View());
    if (Same(column.View(), u"CO_FOLDER_ID") && value == u"2") return true;
    if (Same(column.View(), u"CO_ID") && offset > 0 && LeadingNumber(value) > offset) return true;
  }
  return false;
}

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

HRESULT ConvertComponentFilter(const CRemApiLinkXPtr& link, const CBstr& filter, CBstr& conditions) {
  const LONG offset = IdOffset(link);
  std::u16string out = TypeCondition().Str();
  for (const CFrec& c : ConditionsOf(filter)) {
    const CBstr column = c.Get(u"ColumnName");
    if (Same(column.View(), u"CO_FOLDER_ID")) continue;
    const CBstr resource = ResourceColumnOf(column);
    if (resource.IsEmpty()) continue;
    CFrec converted;
    converted.Add(u"TableName", u"RESOURCES");
    converted.Add(u"ColumnName", resource);
    if (c.Exists(u"LogicalFilter")) {
      std::u16string value(Trim(c.Get(u"LogicalFilter").View()));
      if (resource == u"RSC_ID") {
        value = CBstr(LeadingNumber(value) - offset).Str();
      } else if (resource == u"RSC_NAME") {
        const std::size_t first = value.find(u'"');
        const std::size_t last = value.rfind(u'"');
        value = first != std::u16string::npos && last > first ? value.substr(first + 1, last - first - 1) : u"";
        const std::size_t colon = value.rfind(u':');
        if (colon == std::u16string::npos) {
          const LONG folder = Same(value, kTemplateName) ? SystemFolderId(link) : AreasFolderId(link);
          out += Condition(u"RSC_PARENT_ID", CBstr(folder)).Str();
        } else {
          std::u16string path = value.substr(0, colon);
          for (char16_t& ch : path) {
            if (ch == u':') ch = u'\\';
          }
          out += Condition(u"RSC_FULL_PATH", CBstr(path)).Str();
          value = value.substr(colon + 1);
        }
      }
      converted.Add(u"LogicalFilter", QuoteFilterValue(CBstr(value)));
    }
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
  if (FAILED(hr)) return hr;
  request.Add(u"IDS", CBstr(Trim((CBstr(kFilterPrefix) + conditions).View())));
  request.Add(u"FIELDS", ResourceFieldList());
  request.AddLong(u"LIMIT", limit);
  return S_OK;
}

void BuildAllApplicationAreasRequest(LONG limit, CFrec& request) {
  request.Add(u"IDS", CBstr(kFilterPrefix) + TypeCondition());
  request.Add(u"TABLE_NAME", u"RESOURCES");
  request.Add(u"FIELDS", ResourceFieldList());
  request.AddLong(u"LIMIT", limit);
}

void BuildResourceRequestByIds(const CBstr& keyText, LONG offset, CFrec& request) {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(keyText);
  const LONG id = key ? key->GetId() : LeadingNumber(keyText.View());
  CBstr ids;
  ComponentIdsToResourceIds(CBstr(id), offset, ids);
  request.Add(u"IDS", ids);
  request.Add(u"FIELDS", ResourceFieldList() + CBstr(u",RSC_TYPE"));
  request.Add(u"NEW", u"0");
  request.Add(u"INCLUDE_RELATED_DATA", u"");
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(key.get())) {
    request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
  }
  request.Add(u"TABLE_NAME", u"RESOURCES");
}

HRESULT ConvertResourceAnswer(const CRemApiLinkXPtr& link, const CBstr& answer, CBstr& converted) {
  if (answer.IsEmpty()) {
    converted = answer;
    return S_OK;
  }
  const LONG offset = IdOffset(link);
  const std::vector<CBstr> columns = ComponentColumnNames();
  CFolderPaths paths(link);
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
        record.AddLong(u"ID", LeadingNumber(value.View()) + offset);
        continue;
      }
      if (!Same(name.View(), u"FIELDS")) {
        record.Add(name, value);
        continue;
      }
      CFrec fields(value);
      fields.ReadRecord();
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
        if (component.IsEmpty()) continue;
        const CBstr& given = fields.GetValueAt(f);
        if (column == u"RSC_PARENT_ID") {
          parent = LeadingNumber(given.View());
          if (!systemKnown) {
            system = SystemFolderId(link);
            systemKnown = true;
          }
          if (system > 0 && parent == system) emitted.Add(u"CO_FLCA_COMPONENT_TYPE", kFlceeType);
          emitted.AddLong(u"CO_FOLDER_ID", kTemplatesFolder);
        } else if (column == u"RSC_ID") {
          emitted.AddLong(u"CO_ID", LeadingNumber(given.View()) + offset);
        } else if (column == u"RSC_NAME") {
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
        const CBstr last = colon < 0 ? remembered : remembered.Mid(colon + 1);
        CBstr shown = remembered;
        if (!Same(last.View(), kTemplateName)) {
          const HRESULT hr = paths.ComponentName(parent, last, shown);
          if (FAILED(hr)) return hr;
        }
        emitted.Add(u"CO_NAME", shown);
      }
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

bool ComponentIdsToResourceIds(const CBstr& ids, LONG offset, CBstr& resourceIds) {
  std::vector<CBstr> parts;
  ids.SplitByChar(u',', parts);
  std::u16string out;
  bool every = true;
  for (const CBstr& part : parts) {
    const LONG id = LeadingNumber(part.View());
    if (offset <= 0 || id <= offset) {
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

bool ResourceIdsToComponentIds(const CBstr& ids, LONG offset, CBstr& componentIds) {
  std::vector<CBstr> parts;
  ids.SplitByChar(u',', parts);
  std::u16string out;
  for (const CBstr& part : parts) {
    if (Trim(part.View()).empty()) continue;
    if (!out.empty()) out += u',';
    out += CBstr(LeadingNumber(part.View()) + offset).Str();
  }
  componentIds = CBstr(out);
  return !out.empty();
}

void ConvertRelationRecord(CFrec& record, LONG offset) {
  if (offset <= 0) return;
  const std::pair<const char16_t*, const char16_t*> sides[] = {{u"ASR_RELATED_ID", u"ASR_RELATED_TYPE"},
                                                               {u"OWNER_ID", u"OWNER_TYPE"}};
  for (const auto& [idColumn, typeColumn] : sides) {
    if (!Same(Trim(record.Get(typeColumn).View()), u"COMPONENT")) continue;
    const LONG id = LeadingNumber(record.Get(idColumn).View());
    if (id <= offset) continue;
    record.Set(idColumn, CBstr(id - offset));
    record.Set(typeColumn, u"RESOURCES");
  }
}

void ConvertRelationsXml(std::u16string& text, LONG offset) {
  const std::size_t owner = text.find(u"<Owner>");
  if (owner != std::u16string::npos) {
    std::u16string part = text.substr(owner);
    if (part.find(kAreaSubType, 1) != std::u16string::npos) {
      ShiftId(part, u"<OwnerId>", u"</OwnerId>", offset);
      ConvertName(part);
      ReplaceAll(part, u"<OwnerType>RESOURCES</OwnerType>", u"<OwnerType>COMPONENT</OwnerType>");
      text = text.substr(0, owner) + part;
    }
  }
  std::u16string oldPath, newPath;
  ConvertElements(text,
                  {u"<Owner>", u"</Owner>", u"<OwnerType>RESOURCES</OwnerType>", u"<OwnerType>COMPONENT</OwnerType>",
                   u"<OwnerId>", u"</OwnerId>"},
                  offset, &oldPath, &newPath);
  ConvertElements(text,
                  {u"<Relation>", u"</Relation>", u"<RelatedType>RESOURCES</RelatedType>",
                   u"<RelatedType>COMPONENT</RelatedType>", u"<RelatedId>", u"</RelatedId>"},
                  offset, nullptr, nullptr);
  if (!oldPath.empty()) ReplaceAll(text, oldPath, newPath);
}

}  // namespace qv::areas
