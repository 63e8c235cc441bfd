#pragma once
// The project's extension list: each extension record becomes an extension
// object with its customization modules, and, in a second pass, learns the
// extensions it depends on. The objects and modules come from the
// customization and extension classes behind IExtensionObjects.
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

struct CExtensionRecord {
  CBstr name;
  CBstr displayName;
  CBstr version;
  CBstr fullVersion;
  CBstr uiDataProviderId;
  CBstr objectModelDataProviderId;
  CBstr objectModelNetDataProviderName;
  CBstr uiNetDataProviderName;
  CBstr repositoryRoot;
  // The comma-separated module numbers of EXTENSION_MODULE_IDS.
  std::vector<LONG> moduleIds;
  // EXTENSION_NAME of each record of EXTENSION_DEPENDS_ON, in order.
  std::vector<CBstr> dependsOn;
};

// One record per extension of the list text.
std::vector<CExtensionRecord> ReadExtensionRecords(const CBstr& listText);

class IExtensionObjects {
 public:
  virtual ~IExtensionObjects() = default;
  // The customization module of a number.
  virtual HRESULT Module(LONG id, IDispatch** module) = 0;
  // A new extension object with the record's texts and the module list.
  virtual HRESULT CreateExtension(const CExtensionRecord& record, IList* modules, IDispatch** extension) = 0;
  // Sets the dependency list once; an extension that has one keeps it.
  virtual HRESULT SetDependencies(IDispatch* extension, IList* dependencies) = 0;
};

// The extension objects of the entity framework, which installs its maker
// when the module loads. Not owned; null while none is installed.
class IExtensionDataMaker {
 public:
  virtual ~IExtensionDataMaker() = default;
  virtual HRESULT CreateExtension(const CExtensionRecord& record, IList* modules, IDispatch** extension) = 0;
  virtual HRESULT SetDependencies(IDispatch* extension, IList* dependencies) = 0;
};
IExtensionDataMaker* ExtensionDataMaker();
// Returns the former maker.
IExtensionDataMaker* SetExtensionDataMaker(IExtensionDataMaker* maker);

// The list of extension objects, in the order of the records. A dependency
// on an extension the list lacks is left out. The first failure stops the
// build and releases what was made.
HRESULT BuildExtensionList(const CBstr& listText, IExtensionObjects& objects, IList** extensions);
