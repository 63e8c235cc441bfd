/*
 * Reads the "View" value of the "ClearCase" category twice, under the login's user name and then
 * under an empty name, and hands both texts to the user session. Without a context, a session or a
 * login it returns before any read.
 */
#include "client/core/settings/view_folders.h"

#include "client/core/link/server_link.h"
#include "client/core/settings/common_settings.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"

namespace {

// An empty text stays empty, so an unset folder does not turn into "\"; "M:\v" becomes "M:\v\".
CBstr AsFolder(const CBstr& text) {
  if (text.IsEmpty()) return text;
  const std::u16string_view view = text.View();
  if (view.back() == u'\\') return text;
  return CBstr(std::u16string(view) + u"\\");
}

// The category's "View" value as seen by one user through one cache.
HRESULT ReadView(const CRemApiLinkXPtr& link, const CBstr& userName, const std::shared_ptr<CSettingsCache>& cache,
                 CBstr& view) {
  CComPtr<ISettings2> settings;
  HRESULT hr = CQvCommonSettings::Create(link, userName, cache, &settings);
  if (FAILED(hr)) return hr;
  BSTR category = qv::AllocBstr(u"ClearCase");
  BSTR name = qv::AllocBstr(u"View");
  BSTR value = nullptr;
  hr = settings->Open(category);
  if (SUCCEEDED(hr)) hr = settings->get_Value(name, &value);
  if (SUCCEEDED(hr)) view = CBstr(qv::BstrView(value));
  // The text is already in view here, so a failing Close still stops the reading but does not lose
  // the value.
  if (SUCCEEDED(hr)) hr = settings->Close();
  SysFreeString(value);
  SysFreeString(name);
  SysFreeString(category);
  return hr;
}

}  // namespace

void ReadViewFolders(const CRemApiLinkXPtr& link, const CSettingsCaches& caches) {
  CRemApiContext* context = link.Context();
  const auto session = context ? context->userSession.Get() : nullptr;
  const auto login = context ? context->loginInfo.Get() : nullptr;
  if (!session || !login) return;
  CBstr user;
  CBstr common;
  if (SUCCEEDED(ReadView(link, login->UserName(), caches.Private(), user)))
    ReadView(link, CBstr(), caches.Public(), common);
  session->SetViewFolders(AsFolder(common), AsFolder(user));
}
