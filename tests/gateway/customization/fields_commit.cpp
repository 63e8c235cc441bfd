/*
 * Makes an applier that plays the server's table of fields. Each change record is cut down to the
 * section's columns, matched to a kept row by table and column name, and merged or appended; the
 * whole table is then written out as the new DATA.
 */
#include "tests/gateway/customization/fields_commit.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "client/core/records/frec.h"
#include "platform/text/case.h"
#include "tests/gateway/customization/fields_fixture.h"

namespace qv::gateway {
namespace {

using customization::SectionRow;

struct KeptRows {
  std::mutex lock;
  std::vector<SectionRow> rows;
};

const std::u16string* ValueOf(const SectionRow& row, std::u16string_view name) {
  for (const auto& [key, value] : row) {
    if (key == name) return &value;
  }
  return nullptr;
}

// A missing value matches nothing, not even another missing one, so rows without a table or column
// name are never taken for the same field.
bool SameText(const std::u16string* a, const std::u16string* b) {
  return a && b && qv::text::CompareNoCase(*a, *b) == 0;
}

bool IsSectionColumn(std::u16string_view name) {
  const std::vector<std::u16string>& columns = FieldColumns();
  return std::find(columns.begin(), columns.end(), name) != columns.end();
}

// Puts the record's values of the section's columns on the row.
void Merge(SectionRow& row, const SectionRow& record) {
  // Columns the record does not name stay as they are: a record with only a new SF_USER_LABEL
  // leaves an SF_FIELD_SIZE of 40 in place.
  for (const auto& [name, value] : record) {
    bool replaced = false;
    for (auto& [key, kept] : row) {
      if (key != name) continue;
      kept = value;
      replaced = true;
    }
    if (!replaced) row.emplace_back(name, value);
  }
}

}  // namespace

CustomizationCommitServer::Applier FieldsApplier(std::vector<SectionRow> rows) {
  // Shared because std::function copies its target and Commit copies the appliers: every copy must
  // work on the same rows. Those copies run outside the commit server's lock, hence the rows' own
  // mutex.
  auto kept = std::make_shared<KeptRows>();
  kept->rows = std::move(rows);
  return [kept](const std::u16string& changes) {
    CFrec records{CBstr(changes)};
    const std::lock_guard guard(kept->lock);
    while (records.ReadRecord() == 1) {
      SectionRow record;
      for (int i = 0; i < records.GetCount(); ++i) {
        std::u16string name = records.GetNameAt(i).Str();
        if (IsSectionColumn(name)) record.emplace_back(std::move(name), records.GetValueAt(i).Str());
      }
      const std::u16string* table = ValueOf(record, u"SF_TABLE_NAME");
      const std::u16string* column = ValueOf(record, u"SF_COLUMN_NAME");
      // Without both names a record cannot be tied to a field, so it is skipped and the rest still
      // apply.
      if (!table || !column || table->empty() || column->empty()) continue;
      const auto same = std::find_if(kept->rows.begin(), kept->rows.end(), [&](const SectionRow& row) {
        return SameText(ValueOf(row, u"SF_TABLE_NAME"), table) && SameText(ValueOf(row, u"SF_COLUMN_NAME"), column);
      });
      if (same == kept->rows.end()) {
        kept->rows.push_back(std::move(record));
      } else {
        Merge(*same, record);
      }
    }
    return FieldsData(kept->rows);
  };
}

}  // namespace qv::gateway
