#pragma once
// CNBResourceBase: a resource (RESOURCES, 53), one file the project keeps
// in its repository, filed in a resource folder (RSC_PARENT_ID) and named
// by RSC_NAME. A new one is "Local" and made by the connected user. Its
// name is trimmed; its file name (RSC_FILE_NAME) is a single plain name,
// checked when it is set and again whenever a transfer uses it.
//
// The file travels between a server folder and a local folder that the
// key decides (a baseline's, a stored version's, the user's check-out, or
// the plain repository). Every transfer and Clean works through a storage
// object of its own with its folders set when it starts, so that a
// transfer running in the background keeps the folders it began with.
#include <memory>
#include <mutex>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/idl/repository.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kResourceType = 53;
inline constexpr char16_t kResourcesTable[] = u"RESOURCES";

// The characters a resource's file name may not hold.
inline constexpr char16_t kFileNameForbidden[] = u"\\/:\"?<>|*";

class CNBResourceBase : public CQvBaseChildField {
 public:
  CNBResourceBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseChildField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"RSC_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"RSC_NAME"); }
  bool GetOwnerTable(CBstr& table) override {
    table = CBstr(u"RESOURCE_FOLDERS");
    return true;
  }
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // RSC_NAME, RSC_TYPE, RSC_LOCATION_TYPE, RSC_CREATED_BY.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  // A new resource: its folder, "Local" and its creator.
  HRESULT InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) override;
  // RSC_NAME is trimmed.
  HRESULT SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                        PutOrigin origin = PutOrigin::kClient) override;

  // The file name trimmed and checked (1990), then RSC_NAME too when empty.
  HRESULT PutFileName(const CBstr& value);

  // Upload from / download into `folder` (the default local folder when
  // empty). root: the folder the download loaded into.
  HRESULT Transfer(bool upload, const CBstr& folder, bool synchronize, IDispatch* wrapper, CBstr& root);
  // Deletes every stored copy, local and on the server: only a posted
  // resource of a plain key, by a user who may change its file.
  HRESULT Clean(IDispatch* wrapper);

  // The server and local folders of the resource's file, as the key says.
  HRESULT ServerRepositoryPath(CBstr& path);
  HRESULT ClientRepositoryPath(CBstr& path);
  // A new storage of the application-area script folder.
  HRESULT ScriptStorage(IDispatch** storage);

  // Whether the resource's type keeps it out of version control (the
  // project's ResourceTypesNotUnderVcs); decided once per object.
  bool TypeNotUnderVcs();

  const CRemApiLinkXPtr& Link() const { return link_; }

 private:
  // The server and local folders of the key (baselined, versioned, checked
  // out by the user, else plain).
  HRESULT DefaultFolders(CBstr& server, CBstr& local);
  // A new storage object over the two folders.
  HRESULT MakeStorage(const CBstr& server, const CBstr& local, CComPtr<IExtendedStorage>& storage);
  // RSC_FILE_NAME, checked: 1990 when empty or not a plain name.
  HRESULT CheckedFileName(CBstr& name);
  // The field-modify right on RSC_FILE_NAME.
  HRESULT CheckMayChangeFile(IDispatch* wrapper);
  // The size rule of the site parameter TEST_RESOURCE_MAX_SIZE.
  HRESULT CheckSize(const CBstr& localFile);

  const CRemApiLinkXPtr link_;
  // Only around reading or keeping the version-control decision.
  qv::locks::Mutex vcLock_{qv::locks::Rank::kLeaf, "resource version decision"};
  bool vcDecided_ = false;
  bool notUnderVcs_ = false;
};

// Trims blanks, tabs and line ends from both ends.
CBstr TrimmedText(const CBstr& text);
