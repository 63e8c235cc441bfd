#pragma once
// CQvCommonSettings: the automation object through which scripts read and
// write settings kept by the server: the project's common ones (no user
// name) or the current user's private ones. It works on one category at a
// time, on the records of a category cache that the connection shares
// among all objects of the same kind, so reads repeat no server call and a
// user's changes can wait for one batch when the project closes.
//
// Each member holds the object's own lock; the cache has a lock of its
// own (see settings_category.h).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/core/link/server_link.h"
#include "client/core/settings/settings_category.h"
#include "client/idl/settings.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/locks/ranked.h"

class CQvCommonSettings : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CQvCommonSettings, &CLSID_Settings>,
                          public IDispatchImpl<ISettings2>,
                          public ISupportErrorInfo {
 public:
  static constexpr bool kAggregatable = false;

  QV_INTERFACE_MAP_BEGIN(CQvCommonSettings)
    QV_INTERFACE(ISettings2)
    QV_INTERFACE_AS(IDispatch, ISettings2)
    QV_INTERFACE_AS(ISettings, ISettings2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CQvCommonSettings();

  // Binds the object to the connection's link and a user (empty for the
  // common settings). With a cache the object works on it, shared with
  // the connection; without one it keeps a cache of its own.
  void Init(const CRemApiLinkXPtr& link, const CBstr& userName, std::shared_ptr<CSettingsCache> cache);
  // A new object bound as Init binds it.
  static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& userName, std::shared_ptr<CSettingsCache> cache,
                        ISettings2** settings);

  HRESULT Open(BSTR category) override;
  // Null for a name the category does not hold or that was deleted; "*"
  // reads the whole category (and gives null).
  HRESULT get_Value(BSTR name, BSTR* value) override;
  HRESULT put_Value(BSTR name, BSTR value) override;
  HRESULT Close() override;
  HRESULT DeleteCategory(BSTR category) override;
  // S_FALSE when the name was not there.
  HRESULT DeleteValue(BSTR name) override;
  HRESULT get_EnumItems(IList** names) override;
  HRESULT Post() override;
  HRESULT Refresh(BSTR category) override;
  HRESULT get_IsSystem(BSTR name, VARIANT_BOOL* isSystem) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // The value (or the system value) of an item of the current category,
  // read from the server when the client does not know it; nothing for a
  // missing or deleted item.
  HRESULT ReadItem(const std::u16string& name, bool systemValue, std::optional<std::u16string>* result);
  // The trimmed item name once it is valid and a category is open; the
  // name's error (with the operation's message) or the call-order error
  // otherwise.
  HRESULT CurrentItemName(BSTR name, UINT messageId, bool allowStar, std::u16string* item) const;
  // ReadItem for a name as the caller passed it ("*" allowed).
  HRESULT ReadNamedItem(BSTR name, bool systemValue, std::optional<std::u16string>* result);
  // Finds the category in the cache or puts an empty one there.
  SettingsCategoryPtr CachedCategory(const std::u16string& category);
  HRESULT NoOpenCategory() const;
  HRESULT ServerError(const qv::ComError& error) const;
  // Asks the server for settings; a failed call or an answer that is not a
  // record sequence is the error.
  HRESULT ReadSettings(const CBstr& request, std::vector<SettingRecord>* settings) const;
  // Sends a write or delete request; a failed call is the error.
  HRESULT Write(void (*call)(const CRemApiLinkXPtr&, const CBstr&), const CBstr& request) const;

  qv::locks::Mutex lock_{qv::locks::Rank::kSettingsObject, "settings object"};
  CRemApiLinkXPtr link_;
  CBstr userName_;
  bool private_ = false;
  std::u16string categoryName_;
  SettingsCategoryPtr current_;
  std::shared_ptr<CSettingsCache> cache_;
  bool sharedCache_ = false;
};

// Checks a category or item name after trimming its blanks: at most 80
// characters, not "." or "..", none of \ / * ? = < > | : and the double
// quote; `allowStar` lets the single name "*" through. A bad name is
// E_INVALIDARG with the message of the operation (384 delete, 386 open,
// 387 read, 388 write).
HRESULT ValidateSettingName(BSTR name, UINT messageId, bool allowStar, std::u16string* trimmed);
