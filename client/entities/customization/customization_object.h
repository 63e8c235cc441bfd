#pragma once
// The customization's automation object (class Customization): the section
// getters, the loads, the version questions, the questions over the
// permissions object's tables and the lock of CUSTOMIZATION/0. The commits
// and the sections' own contents come with their sections' objects.
//
// Every member turns exceptions into an HRESULT with error information and
// writes its out-parameters on every path.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "client/core/link/server_link.h"
#include "client/core/link/shared_slot.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/committer.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_section.h"
#include "client/framework/entity_object/lockable.h"
#include "client/idl/customization.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CCustomizationObject : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CCustomizationObject, &CLSID_Customization>,
                             public ISupportErrorInfoImpl<&IID_ICustomization>,
                             public IDispatchImpl<ICustomization7>,
                             public IDispatchImpl<IObjectLockingSupport2>,
                             public ICustomizationSupportedEntitiesInternal {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationObject)
    QV_INTERFACE_AS(ICustomization, ICustomization7)
    QV_INTERFACE_AS(ICustomization2, ICustomization7)
    QV_INTERFACE_AS(ICustomization3, ICustomization7)
    QV_INTERFACE_AS(ICustomization4, ICustomization7)
    QV_INTERFACE_AS(ICustomization5, ICustomization7)
    QV_INTERFACE_AS(ICustomization6, ICustomization7)
    QV_INTERFACE(ICustomization7)
    QV_INTERFACE_AS(IDispatch, ICustomization7)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, ICustomization7)
    QV_INTERFACE(ICustomizationSupportedEntitiesInternal)
    QV_INTERFACE(IObjectLockingSupport2)
  QV_INTERFACE_MAP_END()

  CCustomizationObject() : lockable_(CLSID_Customization) {}

  static HRESULT Create(std::shared_ptr<qv::customization::CCustomization> core, IDispatch** object);
  void Bind(const CRemApiLinkXPtr& link);

  // ---- IObjectLockingSupport: table "CUSTOMIZATION", key 0.
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  // ---- IObjectLockingSupport2: who holds that lock.
  HRESULT GetLockParams(BSTR* UserName, BSTR* MachineName) override;

  // ---- ICustomization
  HRESULT Load() override;
  HRESULT Commit() override;
  HRESULT get_Fields(IDispatch** pVal) override;
  HRESULT get_Lists(IDispatch** pVal) override;
  HRESULT get_Permissions(IDispatch** pVal) override;
  HRESULT get_Users(IDispatch** pVal) override;
  HRESULT get_UsersGroups(IDispatch** pVal) override;
  HRESULT get_Actions(IDispatch** pVal) override;
  HRESULT get_Modules(IDispatch** pVal) override;
  HRESULT get_MailConditions(IDispatch** pVal) override;
  HRESULT get_ExtendedUDFSupport(LONG* pVal) override;
  HRESULT get_IsChanged(VARIANT_BOOL* pVal) override;
  HRESULT Rollback() override;
  HRESULT get_Types(IDispatch** pVal) override;
  HRESULT get_EntityDataTables(BSTR* pVal) override;
  HRESULT get_CustomizableEntitiesTables(IList** pVal) override;
  HRESULT get_RBT(IDispatch** pVal) override;
  HRESULT get_Workflow(IDispatch** pVal) override;
  HRESULT get_EntityAttributes(IDispatch** pVal) override;
  HRESULT get_Relations(IDispatch** pVal) override;
  HRESULT get_KPITypes(IDispatch** pVal) override;
  HRESULT get_SupportsMultivalueEntitiesTables(IList** pVal) override;
  HRESULT get_SupportsKDWKPITypesEntitiesTables(IList** pVal) override;
  HRESULT get_SupportsHistoryEntitiesTables(IList** pVal) override;
  HRESULT get_SupportWorkflowEntitiesTables(IList** pVal) override;
  HRESULT get_ReportProjectTemplates(IDispatch** pVal) override;
  HRESULT get_EntitiesMetadata(IDispatch** pVal) override;
  HRESULT get_LoggedInUser(IDispatch** pVal) override;
  HRESULT get_SupportsDataHidingFilterEntitiesTables(IList** pVal) override;
  HRESULT get_Version(BSTR* pVal) override;
  HRESULT RetrieveServerVersion(BSTR* pVersion) override;
  HRESULT Commit2(VARIANT Argument) override;
  HRESULT IncrementServerVersion() override;
  HRESULT get_BusinessViews(IDispatch** pVal) override;
  HRESULT CommitListsWithoutReload() override;

  // The tables whose property `column` equals `value` (letter case
  // ignored), as table-properties objects ordered by label.
  HRESULT GetTablesWithProperty(std::u16string_view column, std::u16string_view value, IList** tables);
  // ICustomizationSupportedEntitiesInternal: the same list, as a VARIANT
  // holding its IList (empty on failure).
  HRESULT GetTablesWithProperty(BSTR Column, BSTR Value, VARIANT* Tables) override;
  // The breakdown types section (no automation member of its own).
  HRESULT GetBreakdownTypes(IDispatch** pVal);
  // The project store forgets its field metadata (after a reload or a
  // commit); nothing when the link has no project.
  void DropFieldMetadata();

 private:
  HRESULT Section(std::u16string_view name, std::u16string_view label, IDispatch** pVal);
  // The session's user and the connection's and store's answers, for a
  // commit.
  qv::customization::CommitCall MakeCommitCall();
  HRESULT Fail(LONG code, UINT messageId) const;
  HRESULT FailCaught() const;
  // The boundary of every member: what the body raises becomes the
  // object's error (FailCaught).
  template <class Body>
  HRESULT Guarded(Body&& body) {
    try {
      return body();
    } catch (...) {
      return FailCaught();
    }
  }
  // The same for a member with an out-parameter: E_POINTER for a null one,
  // else it is emptied (null, 0, false) before the body runs, so that it is
  // written on every path.
  template <class Out, class Body>
  HRESULT Answered(Out* out, Body&& body) {
    if (!out) return E_POINTER;
    *out = Out{};
    return Guarded(std::forward<Body>(body));
  }
  // Runs a call on the lock of CUSTOMIZATION/0 with the session's project
  // server, under the lock that orders those calls; an exception becomes
  // the call's error.
  HRESULT OnLockRow(const std::function<HRESULT(IEntityServer& server)>& call);
  // The action permission of the connection says 2 for the user.
  bool IsActionAllowed(const CBstr& action);
  CRemApiLinkXPtr Link() const;
  // Collects table-properties objects for the labels of the tables that
  // pass, ordered by label.
  HRESULT TablesBy(const std::function<bool(qv::customization::ICustomizationTables&, const CBstr&)>& pass,
                   IList** tables);

  std::shared_ptr<qv::customization::CCustomization> core_;
  // Swapped whole, so that no link is released under a lock: a remote
  // link's release goes through its channel.
  CSharedSlot<const CRemApiLinkXPtr> link_;
  // Taken alone around the lock calls, which go to the server.
  qv::locks::Mutex lockingLock_{qv::locks::Rank::kComponentObject, "customization server lock calls"};
  CLockable lockable_;
  // Held for a whole commit, its server call included.
  qv::locks::Mutex commitLock_{qv::locks::Rank::kComponentObject, "customization commit"};
};
