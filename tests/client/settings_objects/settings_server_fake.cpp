/*
 * Plays the settings server from two in-memory stores, one common and one private. The constructor
 * hooks a callback for reading, posting and deleting onto api; each logs the request text, then
 * gives way to a pending failure, and only then parses the request and touches a store. Answers
 * are written as record text from the same stores, so a test can fill a store directly or through
 * a post and read it back. The callbacks hold this and links hold the address of api, so the
 * server must stay in place while a link is in use.
 */
#include "tests/client/settings_objects/settings_server_fake.h"

#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"

namespace qv::testing {

namespace {

std::u16string Text(BSTR text) { return std::u16string(qv::BstrView(text)); }

// Writes one category as a record whose Settings item is itself a text of records, one per
// setting. With only set, a single name is kept; if none matches, the category record still comes,
// with no settings in it.
std::u16string CategoryText(const std::u16string& name, const SettingsServer::Category& category,
                            const std::u16string* only) {
  CFrec settings;
  for (const auto& [key, setting] : category) {
    if (only && !qv::text::EqualsNoCase(key, *only)) continue;
    settings.Add(u"Name", key);
    // Asked for by name, a value always comes.
    if (setting.sendValue || only) settings.Add(u"Value", setting.value);
    if (!setting.isSystem.empty()) settings.Add(u"IS_SYSTEM", setting.isSystem);
    settings.EndRecord();
  }
  CFrec record;
  record.Add(u"Category", name);
  record.Add(u"Settings", settings.GetText());
  return record.WriteText().Str();
}

}  // namespace

SettingsServer::SettingsServer() {
  QV_FAKE_SERVER_ON(api, GetCommonSetting, [this](BSTR request, BSTR* answer) {
    // Logged before the failure check, so refused calls count too.
    gets.push_back(Text(request));
    if (FAILED(failNext)) return Fail();
    CFrec r(qv::BstrView(request));
    r.ReadRecord();
    const Store& store = StoreOf(r);
    const std::u16string category = r.Get(u"Category").Str();
    std::u16string text;
    if (category.empty()) {
      text = Answer(store);
    } else if (const auto found = store.find(category); found != store.end()) {
      const std::u16string value = r.Get(u"Value").Str();
      // For a read, Value holds the name of the wanted setting. Without it, or with an empty text
      // or "*.*", the whole category is sent.
      const bool single = r.Exists(u"Value") && value != u"*.*" && !value.empty();
      text = CategoryText(found->first, found->second, single ? &value : nullptr);
    }
    *answer = qv::AllocBstr(text);
    return S_OK;
  });
  QV_FAKE_SERVER_ON(api, PostCommonSetting, [this](BSTR request, BSTR* answer) {
    posts.push_back(Text(request));
    *answer = nullptr;
    // Checked before the first record is applied, so a refused post changes nothing.
    if (FAILED(failNext)) return Fail();
    CFrec r(qv::BstrView(request));
    while (r.ReadRecord() == 1) {
      Store& store = r.Exists(u"Private") ? StoreOf(r) : common_;
      // Creates the category if it is new, even when the record then sets no value.
      Category& category = store[r.Get(u"Category").Str()];
      if (r.GetLong(u"Attr") == 1) {
        category.erase(r.Get(u"Name").Str());
      } else if (r.Exists(u"Value")) {
        // Only the value changes; isSystem and sendValue of a setting already there are kept.
        category[r.Get(u"Name").Str()].value = r.Get(u"Value").Str();
      }
    }
    return S_OK;
  });
  QV_FAKE_SERVER_ON(api, DeleteCommonSetting, [this](BSTR request) {
    deletes.push_back(Text(request));
    if (FAILED(failNext)) return Fail();
    CFrec r(qv::BstrView(request));
    r.ReadRecord();
    // Drops the category with all its settings. One that is not there is no error.
    StoreOf(r).erase(r.Get(u"Category").Str());
    return S_OK;
  });
}

HRESULT SettingsServer::Fail() {
  const HRESULT hr = failNext;
  // Cleared at once, so exactly one call fails.
  failNext = S_OK;
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    create->SetDescription(const_cast<LPOLESTR>(u"server refused"));
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    // SetErrorInfo takes its own reference, so both pointers are released here.
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
  }
  return hr;
}

SettingsServer::Store& SettingsServer::StoreOf(const CFrec& request) {
  return request.GetBool(u"Private") ? private_ : common_;
}

CRemApiLinkXPtr SettingsServer::Link(const char16_t* user) {
  CRemApiLinkXPtr link;
  link.SetServer(&api);
  link.NewContext();
  const LONG kind = 0;
  link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(user), CBstr(u"pw"), kind,
                                                           0.0, CBstr(), CBstr(), CBstr(), CBstr());
  // The session is built from the login info stored just above, so this order must be kept.
  link.Context()->userSession =
      std::make_unique<CQvUserSession>(link.Context()->loginInfo.Get(), CBstr(u"ps"), CBstr(u"h"), CBstr(u"D"),
                                       CBstr(u"P"), CBstr(), CBstr(), CBstr(), 0, CBstr());
  return link;
}

// Splits the outer level only: a nested Settings item stays one text. If a name repeats within a
// record, its last value wins.
std::vector<std::map<std::u16string, std::u16string>> SettingsServer::Records(const std::u16string& text) {
  std::vector<std::map<std::u16string, std::u16string>> records;
  CFrec r{CBstr(std::u16string_view(text))};
  while (r.ReadRecord() == 1) {
    std::map<std::u16string, std::u16string> items;
    for (int i = 0; i < r.GetCount(); ++i) items[r.GetNameAt(i).Str()] = r.GetValueAt(i).Str();
    records.push_back(std::move(items));
  }
  return records;
}

std::u16string SettingsServer::Answer(const Store& store) {
  std::u16string text;
  for (const auto& [name, category] : store) text += CategoryText(name, category, nullptr);
  return text;
}

}  // namespace qv::testing
