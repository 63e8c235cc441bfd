#pragma once
// CTestFolderBase: a folder of the test plan (ALL_LISTS, 1), a tree entity
// under its father folder (AL_FATHER_ID), named by AL_DESCRIPTION; the
// root is folder 2, "Subject". Its children are its sub-folders, then its
// tests, from factories the folder owns: each is new on every request, and
// bound under the folder's own type code and key, so that the folder's
// first post (event 9) reaches them and their new items land in the
// posted folder.
//
// A name put is kept trimmed. A refresh event (13) on a stored folder
// refreshes the folder, then tells its loaded tests and sub-folders, so
// that one event refreshes the loaded subtree.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/tree_entity.h"
#include "platform/com/com_ptr.h"

inline constexpr LONG kTestFolderType = 1;
inline constexpr LONG kTestFolderRootId = 2;

class CTestFolderBase final : public CQvBaseTreeField {
 public:
  // The link comes with every member that needs one.
  CTestFolderBase(std::shared_ptr<CItemBinding> binding, const CRemApiLinkXPtr&)
      : CQvBaseTreeField(std::move(binding)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"AL_FATHER_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"AL_DESCRIPTION"); }
  // The connection's test-folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // The folder's sub-folder factory, then its test factory; one whose
  // getter fails is left out, so the tree lists what it can.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;

  // The child-factory getters: a new factory of the class owned by this
  // folder, with the new-owner flag while the folder is not posted.
  HRESULT get_TestFolderFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  HRESULT get_TestFactory(IDispatch** factory, const CRemApiLinkXPtr& link);

  // AL_DESCRIPTION trimmed, the other columns as given.
  HRESULT SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                        PutOrigin origin = PutOrigin::kClient) override;
  // Event 13 on a stored folder: RefreshWithChildren; anything else as
  // any entity.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // The folder read again, then event 13 with its id told to its loaded
  // tests (type 10), then to its loaded sub-folders (type 1); the first
  // failure is returned.
  HRESULT RefreshWithChildren();

 private:
  HRESULT OwnedFactory(const char16_t* factoryClass, IDispatch** factory, const CRemApiLinkXPtr& link);
};
