#pragma once
// CVCS: the version control of one test (IVCS2). It keeps a small copy of
// the test's version state (locked, by whom, its version number, the shown
// version and the last versions answer), turns each member into one server
// call, and after a call that changes the state refreshes that copy, the
// project's data cache, the test's cached attachments and, where asked,
// the test's files from the answer. The versions answer is dropped
// whenever the state changes, so a list never outlives a check-in.
//
// The state has its own lock, a leaf: it is held only to read or write the
// copy, never across a server call, a notification or a factory.
#include <memory>

#include "client/core/entities/entity_key.h"
#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/text/cbstr.h"
#include "client/idl/versions.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CVCS : public CComObjectRootEx<CComMultiThreadModel>,
             public CComCoClass<CVCS, &CLSID_VCS>,
             public IDispatchImpl<IVCS2>,
             public ISupportErrorInfoImpl<&IID_IVCS> {
 public:
  QV_INTERFACE_MAP_BEGIN(CVCS)
    QV_INTERFACE(IVCS2)
    QV_INTERFACE_AS(IVCS, IVCS2)
    QV_INTERFACE_AS(IDispatch, IVCS2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new object for the test of the key text, filled from its
  // version-control information, handed out as IDispatch (the maker the
  // test's VCS property calls).
  static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& keyText, const CBstr& vcsInfo, IDispatch** object);

  // Binds the object to the link, the project and the key, and reads the
  // version state from the information record.
  HRESULT LoadVersionState(const CRemApiLinkXPtr& link, const RefPtr<CProjectData>& project, const CBstr& keyText,
                           const CBstr& vcsInfo);

  // ---- IVCS ------------------------------------------------------------------
  HRESULT get_Version(BSTR* pVal) override;
  HRESULT get_IsCheckedOut(VARIANT_BOOL* pVal) override;
  HRESULT get_IsLocked(VARIANT_BOOL* pVal) override;
  HRESULT AddObjectToVcs(BSTR Ignored, BSTR Comments) override;
  HRESULT DeleteObjectFromVCS() override;
  HRESULT CheckOut(BSTR Version, BSTR Comment, VARIANT_BOOL Ignored, VARIANT_BOOL ReadOnly,
                   VARIANT_BOOL Ignored1) override;
  HRESULT CheckIn(BSTR Ignored, BSTR Comments, VARIANT_BOOL Ignored1, VARIANT_BOOL Ignored2) override;
  HRESULT SetCurrentVersion(BSTR Version) override;
  HRESULT LockVcsObject() override;
  HRESULT UndoCheckout(VARIANT_BOOL Ignored) override;
  HRESULT get_CurrentVersion(BSTR* pVal) override;
  HRESULT get_CheckoutInfo(IDispatch** pVal) override;
  HRESULT get_Versions(IList** pVal) override;
  HRESULT get_LockedBy(BSTR* pVal) override;
  HRESULT get_VersionInfo(BSTR Version, IDispatch** pVal) override;
  HRESULT ViewVersion(BSTR bstrVersion, BSTR* bstrViewPath) override;
  HRESULT ClearView(BSTR bstrVersion) override;
  HRESULT get_VersionsEx(IList** pVal) override;
  HRESULT Refresh() override;
  // ---- IVCS2 -----------------------------------------------------------------
  HRESULT CheckInEx(BSTR Ignored, BSTR Comments, VARIANT_BOOL Ignored1, VARIANT_BOOL Ignored2,
                    VARIANT_BOOL ForceCheckin, DWORD Ignored3) override;
  HRESULT CheckInAndOverrideLastVersion(BSTR Comment) override;
  HRESULT get_VersionsEx2(IList** pVal) override;
  HRESULT VersionsRelationsToBaselines(BSTR* pVal) override;

  // The refresh after a call: the state from the answer's FIELDS, the
  // fields into the data cache, the attachments, then (as asked) the test
  // instances told and the old files deleted. The first failure is
  // returned (437 when the files cannot be deleted).
  HRESULT ApplyVcsAnswer(const CBstr& answer, bool refreshFiles, bool notifyInstances);
  // Whether the user may change tests at all: one active field of the
  // table, other than the step count, that one of the user's groups may
  // change.
  bool CanModifyTest(const CBstr& table);
  // Whether the user may undo another user's check-out; a question that
  // cannot be answered is a no.
  bool CanForceUndoCheckout();

 private:
  struct State {
    bool isLocked = false;
    CBstr versionNumber;
    CBstr lockedBy;
    CBstr viewedVersion;
    CBstr versionsCache;
  };
  // What every member works with, copied under the lock.
  struct Bound {
    CRemApiLinkXPtr link;
    RefPtr<CProjectData> project;
    std::shared_ptr<const CExtensibleID> key;
  };
  Bound Binding();
  State Snapshot();
  // From a version-control information record.
  void SetStateFrom(const CBstr& vcsInfo, bool alsoViewed);

  // The checks before a call: the key is a test's (5210, 238), and, for
  // the changing members, the user may change tests (1300, 265).
  HRESULT CheckIsTest(const Bound& bound);
  HRESULT CheckMayChange(const Bound& bound);
  // Putting a test under version control and taking it out need the
  // user's customization right to add, or to remove, tests (else 1281 or
  // 1282, 265).
  HRESULT CheckTestRight(const Bound& bound, bool removing);
  // OBJKEY, OBJTYPE and TABLE_NAME as the request head.
  static void AddObjectKey(const Bound& bound, class CFrec& request);
  static void AddTypeAndTable(const Bound& bound, class CFrec& request);
  // The user name of the link's session.
  static CBstr UserName(const Bound& bound);
  // Whether the server marks the test checked out by this user now.
  HRESULT ReadCheckedOut(const Bound& bound, bool& checkedOut);

  // A state-changing call: the answer of a failure is still applied.
  HRESULT ChangingCall(const Bound& bound, HRESULT (IQvServerApi::*member)(BSTR, BSTR*), const char16_t* named,
                       const class CFrec& request, bool refreshFiles, bool notifyInstances);

  void UpdateAttachmentsFromAnswer(const Bound& bound, const CBstr& attachments);
  void NotifyTestInstances(const Bound& bound);
  HRESULT DeleteOldTestFiles(const Bound& bound, const CBstr& filter);
  HRESULT FetchVersions(const Bound& bound, HRESULT (IQvServerApi::*member)(BSTR, BSTR*), CBstr& answer);
  HRESULT MakeItem(const Bound& bound, bool isVersion, const CBstr& version, IDispatch** item);

  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "test version control state"};
  // Replaced whole, so that no link is copied or let go under the lock.
  std::shared_ptr<const Bound> bound_;
  State state_;
};
