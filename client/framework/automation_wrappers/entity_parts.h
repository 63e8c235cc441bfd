#pragma once
// Parts an entity class carries beside its fields when its automation
// object offers the links or the alerts of the entity. The entity
// subsystems implement them in their entity classes (E of the wrapper
// template); the automation faces of entity_ex_faces.h call them with the
// wrapper's server link. Each runs under the entity's own locking.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

struct IList;

// The links of an entity to defects and to other entities.
class ILinkableEntity {
 public:
  // The factory of the entity's links to defects.
  virtual HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) = 0;
  // The factory of its links to other entities.
  virtual HRESULT GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) = 0;
  // Whether it is linked to entities other than defects; wrapper is the
  // automation object the call came through.
  virtual HRESULT GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch* wrapper, const CRemApiLinkXPtr& link) = 0;

 protected:
  ~ILinkableEntity() = default;
};

// The alerts of an entity and the follow-up flag the user set on it.
class IAlertAndFollowUpManager {
 public:
  // flags: 0 from the automation faces.
  virtual HRESULT DeleteAlert(const VARIANT& ids, const CRemApiLinkXPtr& link, LONG flags) = 0;
  virtual HRESULT CleanAllAlerts(const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT GetAlert(LONG id, IDispatch** alert, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT GetAlertList(bool needRefresh, IList** list, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT HasAlerts(bool* has, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT HasNewAlerts(bool* has, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT AddAlert(const CBstr& changedEntityType, LONG changedEntityId, const CBstr& subject,
                           const CBstr& description, IDispatch** alert, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT GetFollowUp(DATE* date, CBstr& description, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT SetFollowUp(DATE date, const CBstr& description, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT CancelFollowUp(const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT HasFollowUp(bool* has, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT IsFollowUpOverdue(bool* overdue, const CRemApiLinkXPtr& link) = 0;

 protected:
  ~IAlertAndFollowUpManager() = default;
};
