#pragma once
// The records of the settings operations of the server: reading categories
// or single values, writing changed items and deleting a category.
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/core/records/frec.h"
#include "client/core/settings/settings_category.h"

class CRemApiLinkXPtr;

// One category of a read answer.
struct CategoryRecord {
  std::u16string category;
  std::vector<SettingRecord> settings;
  // Every "Settings" record carried a "Value".
  bool allValuesSent = true;
};

// The read request. With `item` null the whole category (or, for an empty
// category, every category) is asked for.
CBstr MakeReadRequest(std::u16string_view category, bool isPrivate, const std::u16string* item);
CBstr MakeDeleteRequest(std::u16string_view category, bool isPrivate);

// Appends one write record per changed item of the category. The short
// form (no "Private", a value for every item but a deleted one) is what
// Close sends; the full form carries "Private" and a value only where one
// is known. Returns the number of records added.
int AppendCloseRecords(CFrec& records, const CSettingsCategory& category);
int AppendPostRecords(CFrec& records, const CSettingsCategory& category, bool isPrivate);

// What one write sent of a category: items are marked written only when
// nobody changed them again while the request was on its way.
struct WrittenItems {
  struct Item {
    std::u16string name;
    int state;
    std::u16string value;
  };
  SettingsCategoryPtr category;
  std::vector<Item> items;
};
WrittenItems SnapshotChanges(const SettingsCategoryPtr& category);
// After a successful write: deleted items go, the others become unchanged;
// with resetCategory the category becomes unchanged once none of its items
// is still changed.
void MarkWritten(const WrittenItems& written, bool resetCategory);

// Reads a sequence of category records; false when the text is not a
// well-formed record sequence.
bool ParseCategoryRecords(const CBstr& text, std::vector<CategoryRecord>& categories);

// The server calls. Each throws qv::ComError with the server's error
// information when the server fails, and with 0x800403FD while no project
// is open.
CBstr CallGetCommonSetting(const CRemApiLinkXPtr& link, const CBstr& request);
void CallPostCommonSetting(const CRemApiLinkXPtr& link, const CBstr& request);
void CallDeleteCommonSetting(const CRemApiLinkXPtr& link, const CBstr& request);
