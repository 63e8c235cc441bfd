#pragma once
// CAssetStorageManager: the local folders the cache keeps asset files in,
// below the project's cache root. A key inside a baseline has a folder of
// its baseline, a key of a stored version one of its version; any other
// key the entity kind's own folder. The server's texts that name a part
// of the folder (the last part of a server path, ids, a key's type) are
// refused (E_INVALIDARG, no path) when they could lead out of it.
#include "client/core/entities/entity_key.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

class CAssetStorageManager {
 public:
  // baseline: root\baseline\<baseline folder>\tests\Test\<id>\<id>\<name>;
  // version: root\hist\<version folder>; else root\Test\<id>\<id>\<name>,
  // name being the last part of the server path.
  static HRESULT GetTestStoragePath(const CExtensibleID* key, const CBstr& root, const CBstr& serverPath,
                                    const CBstr& testId, CBstr& path);
  // root\Run\<first>\<first>\<last part of the run's server path>\Run_<second>.
  static HRESULT GetRunStoragePath(const CBstr& root, const CBstr& runServerPath, const CBstr& firstId,
                                   const CBstr& secondId, CBstr& path);
  // root\baseline\<baseline folder>\resources\, root\hist\<version
  // folder>\ or root\resources\.
  static HRESULT GetResourceStoragePath(const CExtensibleID* key, const CBstr& root, CBstr& path);
  // The same with components.
  static HRESULT GetComponentStoragePath(const CExtensibleID* key, const CBstr& root, CBstr& path);
};

// The part of a server path after its last "\" (all of it without one).
CBstr ServerPathNamePart(const CBstr& serverPath);
