#pragma once
// CTestLabFolderBase: a folder of the test lab (CYCL_FOLD, 18), a tree
// entity under its father folder (CF_FATHER_ID), named by CF_ITEM_NAME;
// the root is folder 0. Its children are its sub-folders, then its test
// sets, from factories the folder owns: each new on every request and
// bound under the folder's own type code and key, so that the folder's
// first post reaches them.
//
// The folder's release cycle (CF_ASSIGN_RCYC, -1 for none) is written only
// through the cycle check: a folder below a folder with a cycle takes that
// cycle or none. A name put is kept trimmed.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/tree_entity.h"
#include "platform/com/com_ptr.h"

inline constexpr LONG kTestLabFolderType = 18;
inline constexpr LONG kTestLabRootFolderId = 0;

class CTestLabFolderBase final : public CQvBaseTreeField {
 public:
  CTestLabFolderBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CQvBaseTreeField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"CF_FATHER_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"CF_ITEM_NAME"); }
  // The root (0) has no father.
  LONG GetNoOwnerId() override { return -1; }
  // The connection's test-lab folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // The sub-folder factory, then the test-set factory; one whose getter
  // fails is left out.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;

  // The child-factory getters: a new factory owned by this folder, with the
  // new-owner flag while the folder is not posted.
  HRESULT get_TestLabFolderFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  HRESULT get_TestSetFactory(IDispatch** factory, const CRemApiLinkXPtr& link);

  // A new test-instance factory over every test set below the folder (its
  // path, CF_ITEM_PATH, read again from the server when it is empty).
  // REGDB_E_CLASSNOTREG until the test instances' factory is installed.
  HRESULT get_TestInstanceFlatViewFactory(IDispatch** factory, const CRemApiLinkXPtr& link);

  // CF_ASSIGN_RCYC through put_TargetCycle, CF_ITEM_NAME trimmed, other
  // columns as given.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  // Empty, Null or "": -1, unchecked. An object: its ID (E_POINTER for
  // one that is no entity, 6000/486 when its ID cannot be read). Below a
  // father other than the root whose cycle is set, the value must be that
  // cycle (6000/487 when either is no number, 6000/488 when they differ).
  HRESULT put_TargetCycle(const VARIANT& value, IDispatch* wrapper, const CRemApiLinkXPtr& link);
  HRESULT get_TargetCycle(VARIANT* value, IDispatch* wrapper);
  // GetTestSetFolderMetaData with CF_ITEM_ID: TOTAL_INST and
  // TOTAL_UNEXECUTED.
  HRESULT GetInstancesInformation(LONG* all, LONG* notExecuted, const CRemApiLinkXPtr& link);

 private:
  HRESULT OwnedFactory(const char16_t* factoryClass, IDispatch** factory, const CRemApiLinkXPtr& link);
  // The cycle a value names: -1 for none, else the ID of an object or the
  // value itself; checked says whether it names a cycle to check.
  HRESULT ResolveCycle(const VARIANT& value, VARIANT* resolved, bool& checked);
  HRESULT CheckAgainstFather(const VARIANT& cycle, IDispatch* wrapper, const CRemApiLinkXPtr& link);
  const CRemApiLinkXPtr link_;
};
