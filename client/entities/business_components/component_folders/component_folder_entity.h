#pragma once
// CQvBaseComponentFolder: a folder of the business components' tree
// (COMPONENT_FOLDER, 20), fetched and posted through the simple-key
// requests. What a folder adds to the simple-key entity:
//   - its name rule on every put of FC_NAME (the value stored as given);
//   - a new folder's parent (FC_FATHER_ID, as a loaded value), sent as
//     OWNER_ID with its name when it is created;
//   - its path, the names from its top folder down, joined by "\";
//   - the factories of its components and sub-folders, made on first
//     request and kept with the folder.
#include <memory>
#include <string>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kComponentFolderType = 20;

class CQvBaseComponentFolder final : public CQvBaseSimpleKeyField {
 public:
  CQvBaseComponentFolder(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseSimpleKeyField(std::move(binding)), link_(std::move(link)) {}

  const CRemApiLinkXPtr& Link() const { return link_; }

  // FC_NAME goes with a create as itself, FC_FATHER_ID as OWNER_ID.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  HRESULT GetOwnerColumnPairs(std::vector<std::pair<CBstr, CBstr>>& pairs) override;

  // A folder the factory makes new sits below parentId (when at least 0).
  HRESULT InitNewFolder(LONG parentId);

  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // The names from the top folder down to this one, joined by "\".
  HRESULT GetPath(CBstr& path);
  HRESULT GetComponentFactory(IDispatch** factory);
  HRESULT GetFolderFactory(IDispatch** factory);

 private:
  // A failure of a member raised again as the folder's own: source
  // "CQvBaseComponentFolder::" and the folder's id, the member as the
  // method, code and description kept; an exception becomes 5000.
  template <class Body>
  HRESULT RaisedAsOwn(const std::u16string& method, Body body);
  HRESULT PathOfFolder(CBstr& path);
  HRESULT KeptFactory(const char16_t* factoryClass, CComPtr<IDispatch>& kept, IDispatch** factory);

  const CRemApiLinkXPtr link_;
  // Guards the kept factories only; never held while one is made.
  qv::locks::Mutex keptLock_{qv::locks::Rank::kLeaf, "component folder kept"};
  CComPtr<IDispatch> componentFactory_;
  CComPtr<IDispatch> folderFactory_;
};
