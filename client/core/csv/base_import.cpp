/*
 * Moves table data between XML set documents and CSV files. ExportData writes a header row and
 * data rows, GetColumnNames reads only the header row, and ImportData returns the rows for the
 * columns it is asked for. They share resourceName_: the first two set it and ImportData opens the
 * name set last, so one of them must run before it. Items in the XML are numbered from zero, as in
 * Col0, Row0 and Value0. Blank values are written as a marker, which the import turns back into
 * empty text.
 */
#include "client/core/csv/base_import.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "client/core/csv/csv_resource.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/xmlset/xml_basic_set.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace {

constexpr char16_t kDefaultExportFile[] = u"D:\\Temp\\Exp.csv";
constexpr char kEmptyValueMarker[] = "[<EMPTY VALUE>]";

std::u16string Numbered(const char16_t* stem, std::size_t n) {
  std::u16string name = stem;
  for (char c : std::to_string(n)) name += static_cast<char16_t>(c);
  return name;
}

std::string Narrow(const CBstr& text) { return qv::text::Utf16ToUtf8(text.View()); }
// Resource ids are paths in the stored (server) form.
std::string LocalPath(const CBstr& resource) { return qv::text::Utf16ToUtf8(qv::sys::ToNativePath(resource.View())); }
std::u16string Wide(const std::string& text) { return qv::text::Utf8ToUtf16(text); }

// An empty string counts as blank. Only ASCII whitespace is tested, so a no-break space counts as
// content.
bool IsBlank(const std::string& value) {
  for (char c : value) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return false;
  }
  return true;
}

// Case is ignored for ASCII letters only: [<empty value>] matches, but the marker with a space
// before or after it does not.
bool IsEmptyValueMarker(const std::string& field) {
  constexpr std::string_view marker = kEmptyValueMarker;
  if (field.size() != marker.size()) return false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(field[i]) != lower(marker[i])) return false;
  }
  return true;
}

// The texts of stem0, stem1, ... for as many items as the set holds; a
// missing item gives an empty text.
std::vector<std::string> NumberedTexts(const CXmlBasicSet& set, const char16_t* stem) {
  std::vector<std::string> texts;
  const int count = set.Count();
  for (int i = 0; i < count; ++i) {
    // Declared inside the loop, so a missing item adds an empty entry and the items after it keep
    // their positions.
    CBstr text;
    set.GetItem(Numbered(stem, static_cast<std::size_t>(i)), text);
    texts.push_back(Narrow(text));
  }
  return texts;
}

// Headers/ColumnNames of a table document; false when it has none.
bool ColumnNamesOf(const CXmlBasicSet& table, CXmlBasicSet& headers, CXmlBasicSet& columns) {
  return table.GetSubSet(u"Headers", headers) && headers.GetSubSet(u"ColumnNames", columns);
}

}  // namespace

void CQvBaseImport::ExportData(const CBstr& xmlData, const CBstr& resourceId) {
  resourceName_ = resourceId;
  CXmlBasicSet table;
  table.Parse(xmlData);

  CCSVResource resource;
  // The default path is used for this open only. resourceName_ stays empty, so a later ImportData
  // does not read the default file.
  resource.OpenForWrite(LocalPath(resourceName_.IsEmpty() ? CBstr(kDefaultExportFile) : resourceName_));
  CXmlBasicSet headers;
  CXmlBasicSet columns;
  if (ColumnNamesOf(table, headers, columns)) resource.WriteDataRow(NumberedTexts(columns, u"Col"));

  CXmlBasicSet rows;
  if (table.GetSubSet(u"DataRows", rows)) {
    const int count = rows.Count();
    for (int i = 0; i < count; ++i) {
      CXmlBasicSet row;
      CXmlBasicSet values;
      // A row without a Values set leaves no line in the file, and the import later numbers the
      // remaining rows without a gap.
      if (!rows.GetSubSet(Numbered(u"Row", static_cast<std::size_t>(i)), row) ||
          !row.GetSubSet(u"Values", values)) {
        continue;
      }
      std::vector<std::string> fields = NumberedTexts(values, u"Value");
      for (std::string& field : fields) {
        // Text made of spaces alone becomes the marker too, so it comes back from ImportData as
        // empty text.
        if (IsBlank(field)) field = kEmptyValueMarker;
      }
      resource.WriteDataRow(fields);
    }
  }
  resource.Close();
}

bool CQvBaseImport::GetColumnNames(const CBstr& resourceName, CBstr& columnsXml) {
  resourceName_ = resourceName;
  CCSVResource resource;
  // On failure columnsXml is left untouched, but resourceName_ already holds the new name.
  if (!resource.OpenForRead(LocalPath(resourceName_))) return false;
  std::vector<std::string> fields;
  const bool read = resource.ReadDataRow(fields);
  resource.Close();

  CXmlBasicSet columns(u"ColumnNames");
  // If no row could be read, the call still returns true and the ColumnNames set has no items.
  if (read) {
    for (std::size_t i = 0; i < fields.size(); ++i) columns.SetItem(Numbered(u"Col", i), Wide(fields[i]));
  }
  CXmlBasicSet headers(u"Headers");
  headers.AppendSet(columns);
  CXmlBasicSet result;
  result.AppendSet(headers);
  columnsXml = result.GetXml();
  return true;
}

CBstr CQvBaseImport::ImportData(const CBstr& columnNamesXml) {
  CLogRecord record("CQvBaseImport::GetParams", true, true, true, this, g_pLogMQ);
  record.AddMsg(u"Entered \n");
  CXmlBasicSet asked;
  asked.Parse(columnNamesXml);
  CXmlBasicSet result;

  CCSVResource resource;
  // With no name set, or a file that does not open, the caller gets the XML of an empty set,
  // without a ResourceID.
  if (resourceName_.IsEmpty() || !resource.OpenForRead(LocalPath(resourceName_))) {
    record.AddMsg(u"Exit \n");
    return result.GetXml();
  }
  result.SetItem(u"ResourceID", resourceName_);

  std::vector<std::string> header;
  if (!resource.ReadDataRow(header)) header.clear();
  std::unordered_map<std::string, std::size_t> positions;
  // When a header name repeats, its last position wins: A,B,A maps A to 2.
  for (std::size_t i = 0; i < header.size(); ++i) positions[header[i]] = i;

  // The position of each column asked for; a name the header lacks has
  // none, and its values stay empty rather than taking another column's.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Entry j is the file position of the j-th column asked for. With a file header of A,B,C and a
  // request for C and X, it holds 2 and kNone.
  std::vector<std::size_t> wanted;
  CXmlBasicSet headers;
  CXmlBasicSet columns;
  if (ColumnNamesOf(asked, headers, columns)) {
    for (const std::string& name : NumberedTexts(columns, u"Col")) {
      const auto found = positions.find(name);
      wanted.push_back(found == positions.end() ? kNone : found->second);
    }
    // The answer repeats the headers of the request, not those of the file, so Value0 in each row
    // belongs to Col0 of the request.
    result.AppendSet(headers);
  }

  CXmlBasicSet rows(u"DataRows");
  std::vector<std::string> fields;
  for (std::size_t n = 0; resource.ReadDataRow(fields); ++n, fields.clear()) {
    CXmlBasicSet values(u"Values");
    for (std::size_t j = 0; j < wanted.size(); ++j) {
      const std::size_t at = wanted[j];
      // kNone is the largest size_t, so this one test covers both an unknown column and a row
      // shorter than the header. The conditional yields a temporary string, which the const
      // reference keeps alive to the end of the loop body.
      const std::string& field = at < fields.size() ? fields[at] : std::string();
      values.SetItem(Numbered(u"Value", j), IsEmptyValueMarker(field) ? std::u16string() : Wide(field));
    }
    CXmlBasicSet row(Numbered(u"Row", n));
    row.AppendSet(values);
    rows.AppendSet(row);
  }
  result.AppendSet(rows);
  resource.Close();
  record.AddMsg(u"Exit \n");
  return result.GetXml();
}
