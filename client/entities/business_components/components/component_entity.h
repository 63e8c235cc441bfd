#pragma once
// CQvBaseComponent: a business component (COMPONENT, 19) in its component
// folder (CO_FOLDER_ID), fetched and posted through the simple-key
// requests. What a component adds to the simple-key entity:
//   - the rules of its puts: the name rule (component_name_rule.h), the
//     application area's id shown shifted by the application-area offset,
//     the change-detection timestamps stored as "y-m-d h:m:s" without
//     leading zeros, and the subtype a component takes once its script
//     type leaves MANUAL;
//   - a new component's creator, script type and folder, its default
//     status, and the refusal of a post into the root folder (1);
//   - the lock of a component that stands for a business-process flow
//     (CO_FLCA_FLOW_TEST_ID holds a value), which it shares with the flow's
//     test and keeps until ClearShadowLocking;
//   - the counts and stamps its owned entities report (notifications 22,
//     25, 26), and the lock requests they forward (14, 15);
//   - the server operations on one component (its business-process tests,
//     parameter names, picture, lock holder).
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kComponentType = 19;
inline constexpr LONG kComponentRootFolder = 1;
inline constexpr LONG kComponentTemplatesFolder = 2;
inline constexpr LONG kInvalidComponentParam = 5100;
inline constexpr UINT kRootFolderRefused = 661;
inline constexpr UINT kDefaultComponentStatus = 501;

class CQvBaseComponent final : public CQvBaseSimpleKeyField {
 public:
  CQvBaseComponent(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseSimpleKeyField(std::move(binding)), link_(std::move(link)) {}

  const CRemApiLinkXPtr& Link() const { return link_; }

  // CO_NAME goes with a create as itself, CO_FOLDER_ID as OWNER_ID.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  HRESULT GetOwnerColumnPairs(std::vector<std::pair<CBstr, CBstr>>& pairs) override;

  // A component the factory makes new: its folder (when folderId is at
  // least 0), the connected user as its creator and MANUAL as its script
  // type, all as loaded values; under the entity's lock.
  HRESULT InitNewComponent(LONG folderId);

  HRESULT get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) override;
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

  // A component that stands for a flow passes its lock on to the flow's
  // test first, and keeps it when asked to let go.
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  // Forgets a flow component's lock here (the flow's post let go of it on
  // the server); nothing for any other component.
  HRESULT ClearShadowLocking();
  // Whether CO_FLCA_FLOW_TEST_ID holds a value.
  HRESULT IsShadow(bool* shadow);

  // Fetches of this component ask for hidden rows too ("HIDING" = "Y").
  void SetHiding(bool hiding);
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;

  // "GetBPUsersOfComponent": the tests that use the component, each with
  // the fields the server sent cached under its key.
  HRESULT BusinessProcesses(IList** tests);
  // "IsObjectLocked": true when another session holds the lock.
  HRESULT IsLockedByOtherSession(VARIANT_BOOL* locked);
  // "GetComponentParametersNames": COMP_PARAM_NAMES as the server sends it.
  HRESULT GetComponentParametersNames(CBstr& names);
  // "DeleteComponentPicture", then CO_HAS_PICTURE "N".
  HRESULT DeletePicture();
  // The test whose flow the component stands for; null for any other.
  HRESULT GetFlow(IDispatch** test);
  // The factories of the component's parameters and facets, made on first
  // request and kept with the component.
  HRESULT GetParamFactory(IDispatch** factory);
  HRESULT GetFacetFactory(IDispatch** factory);
  // The step factory of the component's manual facet (made, not posted,
  // when it has none yet); every call makes the facet and step factories
  // afresh.
  HRESULT GetStepFactory(IDispatch** factory);
  // The component's steps as an HTML table, stored in CO_STEPS_DATA.
  HRESULT SetStepsData(IDispatch* wrapper);

  // Where the component's files live: on the server and in the local
  // cache (component_files.cpp).
  HRESULT StoragePaths(CBstr& server, CBstr& local);
  // The storage of the script (kind 0) or the picture (1); an application
  // area answers through its adapter (wrapper: the component's object).
  HRESULT ExtendedStorage(LONG kind, IDispatch* wrapper, IDispatch** storage);
  // The script folder on the server or in the cache.
  HRESULT RepositoryPath(bool serverSide, CBstr& path);
  // Uploads the Picture.png of the folder as the component's snapshot;
  // CO_HAS_PICTURE is "Y" after it. S_FALSE, with nothing sent and the
  // flag unchanged, when the folder holds no Picture.png.
  HRESULT UploadSnapshot(const CBstr& folder);

  // The post (component_post.cpp): a component of the templates folder
  // (2) is an application area, posted by its adapter; any other is
  // posted as a component, after which a keyword-driven or scripted one
  // that is new or just left MANUAL is related to the application-area
  // template.
  HRESULT PostEx(IDispatch* wrapper, bool undoOnFailure, LONG flag) override;

 protected:
  // The root folder refuses components (5100); an empty status becomes
  // "Under Development"; a keyword-driven component becoming scripted
  // turns its facets into scripted ones. All before anything is sent.
  HRESULT PreparePostUnlocked() override;
  // A created component's id, for its parameters' factory.
  HRESULT OnAfterCreate(const CFrec& reply) override;
  // After a post: the parameters' factory of a new component learns its
  // id, the facet of its script type is made when missing, and the
  // component template of the service tests is checked in.
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  // The key text of the test of an id, in the component's domain and
  // project (and baseline, for a component of a baseline).
  CBstr TestKeyText(LONG testId);
  HRESULT ForwardLockToFlow();
  HRESULT KeptFactory(const char16_t* factoryClass, CComPtr<IDispatch>& kept, IDispatch** factory);
  HRESULT FailServer(const class qv::ComError& error) const;
  HRESULT PutScriptType(const VARIANT& value, IDispatch* wrapper, PutOrigin origin);
  HRESULT PostThroughAdapter(IDispatch* wrapper, bool undoOnFailure);
  HRESULT ConvertFacetsToScripted();
  HRESULT EnsureScriptFacet(const CBstr& scriptType);
  HRESULT EnsureTemplateRelation(IDispatch* wrapper);
  // Runs change under a check-out of its own when the project keeps
  // versions and the component is not checked out: checked in again over
  // the last version after it, or the check-out undone when it fails.
  template <class Change>
  HRESULT WithAutomaticCheckout(Change change);
  HRESULT FacetParts(std::shared_ptr<class IComponentPartFactory>& facets);

  const CRemApiLinkXPtr link_;
  // Guards the flags and the kept factories; never held while a factory
  // is made or bound (binding takes the factory's lock).
  qv::locks::Mutex keptLock_{qv::locks::Rank::kLeaf, "component kept"};
  bool hiding_ = false;
  bool leftManual_ = false;
  // The id a create gave, until the post's last steps hand it on.
  LONG createdId_ = 0;
  CComPtr<IDispatch> paramFactory_;
  CComPtr<IDispatch> facetFactory_;
  CComPtr<IDispatch> stepFactory_;
};
