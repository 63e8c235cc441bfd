/*
 * Turns category records into request text and answers back into records, and wraps the three
 * settings calls on the link. For a write, callers append records for the changed items, take a
 * snapshot of the same items and pass it to MarkWritten, which settles those that still match.
 * Nothing here takes a lock, so functions that touch a cached category need the cache's mutex
 * held. Link failures leave as exceptions, which the callers turn into error results.
 */
#include "client/core/settings/settings_records.h"

#include <iterator>

#include "client/core/records/frec.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/server_link.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace {

using qv::core::InText;
using qv::core::OutText;

const OLECHAR* YesNo(bool flag) { return flag ? u"Y" : u"N"; }

// Attr carries the item's state as its number: 1 deleted, 2 new, 3 changed. The values of
// SettingItemState are therefore part of the request and must not be renumbered. A null isPrivate
// leaves the Private field out.
void AppendWriteRecord(CFrec& records, const CSettingsCategory& category, const CSettingItem& item, bool withValue,
                       const OLECHAR* isPrivate) {
  records.Add(u"Category", category.name);
  records.Add(u"Name", item.name);
  records.AddLong(u"Attr", item.state);
  if (withValue) records.Add(u"Value", item.value);
  if (isPrivate) records.Add(u"Private", isPrivate);
  records.EndRecord();
}

}  // namespace

CBstr MakeReadRequest(std::u16string_view category, bool isPrivate, const std::u16string* item) {
  CFrec request;
  request.Add(u"Category", category);
  request.Add(u"Private", YesNo(isPrivate));
  // The item's name travels in the field Value, not in Name.
  if (item) request.Add(u"Value", *item);
  return request.WriteText();
}

CBstr MakeDeleteRequest(std::u16string_view category, bool isPrivate) {
  CFrec request;
  request.Add(u"Category", category);
  request.Add(u"Private", YesNo(isPrivate));
  return request.WriteText();
}

int AppendCloseRecords(CFrec& records, const CSettingsCategory& category) {
  int added = 0;
  for (const auto& [key, item] : category.items) {
    if (item.state == kSettingUnchanged) continue;
    AppendWriteRecord(records, category, item, item.state != kSettingDeleted, nullptr);
    ++added;
  }
  return added;
}

int AppendPostRecords(CFrec& records, const CSettingsCategory& category, bool isPrivate) {
  int added = 0;
  for (const auto& [key, item] : category.items) {
    if (item.state == kSettingUnchanged) continue;
    // Goes by whether the value is known, unlike AppendCloseRecords: an item read and then deleted
    // goes out here with its value, and there without.
    const bool withValue = item.valueKnown && category.state != kCategoryMarkedForDeletion;
    AppendWriteRecord(records, category, item, withValue, YesNo(isPrivate));
    ++added;
  }
  return added;
}

WrittenItems SnapshotChanges(const SettingsCategoryPtr& category) {
  WrittenItems written{category, {}};
  for (const auto& [key, item] : category->items) {
    if (item.state != kSettingUnchanged) written.items.push_back({item.name, item.state, item.value});
  }
  return written;
}

void MarkWritten(const WrittenItems& written, bool resetCategory) {
  CSettingsCategory& category = *written.category;
  for (const WrittenItems::Item& sent : written.items) {
    const auto found = category.items.find(sent.name);
    if (found == category.items.end()) continue;
    CSettingItem& item = found->second;
    // An item set again since the snapshot keeps its state: with "10" sent and "12" set meanwhile,
    // it stays changed.
    if (item.state != sent.state || item.value != sent.value) continue;
    if (item.state == kSettingDeleted) {
      category.items.erase(found);
    } else {
      item.state = kSettingUnchanged;
    }
  }
  if (!resetCategory) return;
  for (const auto& [key, item] : category.items) {
    // One item still unwritten keeps the whole category changed, or HasChanges would hide it from
    // the next write.
    if (item.state != kSettingUnchanged) return;
  }
  category.state = kCategoryUnchanged;
}

bool ParseCategoryRecords(const CBstr& text, std::vector<CategoryRecord>& categories) {
  CFrec answer(text);
  int read;
  // ReadRecord gives 1 for a record, 0 at the end and a negative number for malformed text; the
  // inner loop reads the nested Settings records the same way.
  while ((read = answer.ReadRecord()) == 1) {
    CategoryRecord category;
    category.category = answer.Get(u"Category").Str();
    CFrec settings;
    answer.GetRecord(u"Settings", settings);
    int inner;
    while ((inner = settings.ReadRecord()) == 1) {
      SettingRecord setting;
      setting.name = settings.Get(u"Name").Str();
      if (settings.Exists(u"Value")) {
        setting.value = settings.Get(u"Value").Str();
      } else {
        category.allValuesSent = false;
      }
      if (settings.Exists(u"IS_SYSTEM")) setting.isSystem = settings.Get(u"IS_SYSTEM").Str();
      category.settings.push_back(std::move(setting));
    }
    if (inner < 0) return false;
    categories.push_back(std::move(category));
  }
  return read == 0;
}

CBstr CallGetCommonSetting(const CRemApiLinkXPtr& link, const CBstr& request) {
  const InText in(request);
  OutText out;
  qv::ThrowIfFailed(link->GetCommonSetting(in, out.Out()));
  CBstr answer;
  out.MoveTo(answer);
  return answer;
}

void CallPostCommonSetting(const CRemApiLinkXPtr& link, const CBstr& request) {
  const InText in(request);
  // The call needs a place for an answer, but its text is dropped.
  OutText out;
  qv::ThrowIfFailed(link->PostCommonSetting(in, out.Out()));
}

void CallDeleteCommonSetting(const CRemApiLinkXPtr& link, const CBstr& request) {
  const InText in(request);
  qv::ThrowIfFailed(link->DeleteCommonSetting(in));
}
