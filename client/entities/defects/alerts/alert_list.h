#pragma once
// CBaseAlertAndFollowUpManager: the alerts and the follow-up of one
// alertable entity, or all of the user's alerts (the alert manager). Every
// alertable entity class derives from it and replaces the load hook; the
// automation faces of entity_ex_faces reach it through
// IAlertAndFollowUpManager.
//
// Locking: the list's own lock (rank "alert list", re-entrant) is held for
// a whole operation, server calls and the load hook included; the hook may
// take the entity's lock, which comes after it. An entity calls the list
// only with its own lock let go. The project's kept alert manager is
// dropped (which takes the project store's lock) only after the list's
// lock is let go.
#include <list>

#include "client/core/link/server_link.h"
#include "client/entities/defects/alerts/alert_item.h"
#include "client/framework/automation_wrappers/entity_parts.h"
#include "platform/locks/ranked.h"

namespace qv::alerts {

class CBaseAlertAndFollowUpManager : public IAlertAndFollowUpManager {
 public:
  // DeleteAlert's flags: the user's alert manager deletes (its first load
  // fetches the user's alerts).
  static constexpr LONG kManagerMode = 1;

  CBaseAlertAndFollowUpManager() = default;
  virtual ~CBaseAlertAndFollowUpManager() = default;
  CBaseAlertAndFollowUpManager(const CBaseAlertAndFollowUpManager&) = delete;
  CBaseAlertAndFollowUpManager& operator=(const CBaseAlertAndFollowUpManager&) = delete;

  // The list of an answer's alert records, newest first (each inserted at
  // the front). The first load keeps the type and keys; later ones keep
  // those of the first. With key1 below 0 each entry keeps the entity type
  // and keys of its own record.
  HRESULT LoadAlerts(const CBstr& entityType, LONG key1, LONG key2, LONG key3, const CBstr& answer);
  // Unloaded and empty: the next use loads again (an entity's Refresh).
  void ResetAlerts();
  // Replaces the entry of the record's AT_ID by the record (the entity's
  // notification, event 21); ignored by the user's alert manager. S_OK.
  HRESULT RefreshAlert(const CBstr& record, const CRemApiLinkXPtr& link);

  // ---- IAlertAndFollowUpManager
  HRESULT DeleteAlert(const VARIANT& ids, const CRemApiLinkXPtr& link, LONG flags) override;
  HRESULT CleanAllAlerts(const CRemApiLinkXPtr& link) override;
  HRESULT GetAlert(LONG id, IDispatch** alert, const CRemApiLinkXPtr& link) override;
  HRESULT GetAlertList(bool needRefresh, IList** list, const CRemApiLinkXPtr& link) override;
  HRESULT HasAlerts(bool* has, const CRemApiLinkXPtr& link) override;
  HRESULT HasNewAlerts(bool* has, const CRemApiLinkXPtr& link) override;
  HRESULT AddAlert(const CBstr& changedEntityType, LONG changedEntityId, const CBstr& subject,
                   const CBstr& description, IDispatch** alert, const CRemApiLinkXPtr& link) override;
  HRESULT GetFollowUp(DATE* date, CBstr& description, const CRemApiLinkXPtr& link) override;
  HRESULT SetFollowUp(DATE date, const CBstr& description, const CRemApiLinkXPtr& link) override;
  HRESULT CancelFollowUp(const CRemApiLinkXPtr& link) override;
  HRESULT HasFollowUp(bool* has, const CRemApiLinkXPtr& link) override;
  HRESULT IsFollowUpOverdue(bool* overdue, const CRemApiLinkXPtr& link) override;

  // ---- The user's alerts (the alert manager)
  // Fetched again when asked or not loaded yet, of one entity type (empty
  // or "ALL": every type).
  HRESULT GetUserAlertList(const CBstr& entityType, bool needRefresh, IList** list, const CRemApiLinkXPtr& link);
  // The default filter of DeleteAlertsByFilter: the common alerts.
  static CBstr GetFilterText();
  // The server deletes the user's alerts of the type that the filter
  // selects; 1690 when it deleted none. The list stays as it is.
  HRESULT DeleteAlertsByFilter(const CBstr& entityType, const CBstr& filter, const CRemApiLinkXPtr& link);

 protected:
  // The load hook, run under the list's lock by the first operation that
  // needs the list. The default leaves an empty, loaded list.
  virtual HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link);
  // The user's alerts of a type (empty: all), fetched and loaded.
  HRESULT LoadUserAlerts(const CBstr& entityType, const CRemApiLinkXPtr& link);

 private:
  using Lock = std::unique_lock<qv::locks::CriticalSection>;
  Lock Hold() const { return Lock(lock_); }
  HRESULT EnsureLoaded(const CRemApiLinkXPtr& link);
  // A new entry on the server (METHOD CREATE); S_FALSE when the answer
  // names no id. Under the lock.
  HRESULT CreateAlert(AlertItem& item, const CBstr* changedType, LONG changedId, const CBstr* subject,
                      const CRemApiLinkXPtr& link);
  // Deletes the traceability alerts among the selected entries on the
  // server and then from the list; counts what was visited and deleted.
  // Under the lock.
  template <class Selected>
  void DeleteTraceability(Selected selected, const CRemApiLinkXPtr& link, int& visited, int& deleted);
  HRESULT NewList(bool (*keep)(const AlertItem&), IList** list, const CRemApiLinkXPtr& link) const;
  const AlertItem* FirstFollowUp() const;
  AlertItem OwnItem(LONG id, LONG type, LONG status, const CBstr& description, const CBstr& date) const;

  mutable qv::locks::CriticalSection lock_{qv::locks::Rank::kAlertList, "alert list"};
  std::list<AlertItem> items_;
  bool loaded_ = false;
  LONG key1_ = -1;
  LONG key2_ = -1;
  LONG key3_ = -1;
  CBstr entityType_;
};

// The result of a deletion of alerts: S_OK when every visited alert was
// deleted, else the warning that says how many were not.
HRESULT ReportClearResult(int visited, int deleted);
// Any exception of an alert operation as its HRESULT: a COM error with its
// own code and description, anything else 5000.
HRESULT AlertFailure();

}  // namespace qv::alerts
