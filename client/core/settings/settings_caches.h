#pragma once
// The two category caches a connection keeps for its settings objects: the
// common (public) one and the current user's (private) one. Both start
// empty; the connection fills them from the connect answer or from the
// server, hands them to the settings objects it gives out, and writes the
// private one back when the project closes.
//
// Each call returns S_OK or a failure whose error information is set.
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/core/settings/settings_category.h"
#include "platform/automation/hresult.h"

class CRemApiLinkXPtr;

// Reads every category of one kind from the server into the cache; a
// category already cached keeps the client's record.
HRESULT LoadCategories(const CRemApiLinkXPtr& link, CSettingsCache& cache, bool isPrivate);

// Writes every changed category of the cache in one request and then
// empties the cache; with nothing changed nothing is sent and the cache is
// kept. A failed write keeps the cache as it was.
HRESULT PutCategories(const CRemApiLinkXPtr& link, CSettingsCache& cache, bool isPrivate);

class CSettingsCaches {
 public:
  CSettingsCaches();

  const std::shared_ptr<CSettingsCache>& Public() const { return public_; }
  const std::shared_ptr<CSettingsCache>& Private() const { return private_; }

  // Without a project open: product error 1021. Loads the common cache
  // when it is empty and then, when that worked, the private one when it
  // is empty.
  HRESULT EnsureSettingsCaches(const CRemApiLinkXPtr& link);
  // Fills each empty cache from the connect answer's nested texts
  // "GetCommonSettingsPublic" and "GetCommonSettingsPrivate". A malformed
  // common part stops it. Without a project open: product error 1021.
  HRESULT PreloadSettingsCaches(const CRemApiLinkXPtr& link, const CBstr& connectAnswer);
  // Writes the private cache's changes (see PutCategories).
  HRESULT PutCategories(const CRemApiLinkXPtr& link);

  bool PrivateEmpty() const;
  void ClearPrivate();
  void Clear();

 private:
  std::shared_ptr<CSettingsCache> public_;
  std::shared_ptr<CSettingsCache> private_;
};
