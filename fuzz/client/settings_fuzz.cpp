// Reads arbitrary UTF-8 text as the settings answer of the server: either
// the text is refused, or its categories, written back in the server's
// form, read again the same, and merging them into a category keeps every
// name once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/settings/settings_records.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Settings are nested: each category's settings are written as records of their own, and their
// text becomes one value of the category's record.
CBstr Write(const std::vector<CategoryRecord>& categories) {
  CFrec out;
  for (const CategoryRecord& category : categories) {
    CFrec settings;
    for (const SettingRecord& setting : category.settings) {
      settings.Add(u"Name", setting.name);
      // An absent value is left out rather than written empty, because the reader must give back
      // "no value" and "empty value" as different things. The same holds for the system flag.
      if (setting.value) settings.Add(u"Value", *setting.value);
      if (setting.isSystem) settings.Add(u"IS_SYSTEM", *setting.isSystem);
      settings.EndRecord();
    }
    out.Add(u"Category", category.category);
    out.Add(u"Settings", settings.GetText());
    out.EndRecord();
  }
  return out.GetText();
}

bool Same(const SettingRecord& a, const SettingRecord& b) {
  return a.name == b.name && a.value == b.value && a.isSystem == b.isSystem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<CategoryRecord> categories;
  // A refused text is an accepted outcome and ends the run; the checks below apply only to parsed
  // categories.
  if (!ParseCategoryRecords(CBstr(qv::text::Utf8ToUtf16(bytes)), categories)) return 0;

  std::vector<CategoryRecord> again;
  Check(ParseCategoryRecords(Write(categories), again));
  Check(again.size() == categories.size());
  for (std::size_t i = 0; i < categories.size(); ++i) {
    Check(again[i].category == categories[i].category);
    // Write puts out no field for this flag, so the reader has to reach the same result from the
    // written settings alone.
    Check(again[i].allValuesSent == categories[i].allValuesSent);
    Check(again[i].settings.size() == categories[i].settings.size());
    for (std::size_t j = 0; j < categories[i].settings.size(); ++j) {
      Check(Same(again[i].settings[j], categories[i].settings[j]));
    }
  }

  for (const CategoryRecord& record : categories) {
    // A new category for each record keeps the size bound below free of names from other records.
    CSettingsCategory category(record.category);
    category.Merge(record.settings);
    for (const SettingRecord& setting : record.settings) Check(category.Find(setting.name) != nullptr);
    // At most, not exactly, as many items: settings named A, B, A may leave two items, yet each of
    // the three lookups above must succeed.
    Check(category.items.size() <= record.settings.size());
  }
  return 0;
}
