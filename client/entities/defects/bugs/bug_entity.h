#pragma once
// CQvBaseBug: the entity object of one defect, a row of BUG (type 2).
// Beside the generic entity it keeps the defect's own rules: the defaults
// of a new defect (status "New", detected by the user), the release and
// cycle fields kept in step in pairs, the fetch that asks for the link
// flags, the similar defects and change links, the two link factories, the
// alerts delivered with the defect's fields (ALERT_DATA), the events of
// change sets and alerts, and the lock rule of a system session, for which
// the mail recipients (BG_TO_MAIL) never lock the defect.
//
// Locks: the entity's own, as the base takes it. The link factories are
// made and bound with no lock of the entity held (a factory's lock comes
// before an entity's); a leaf lock guards only the kept ones. The similar
// defects, the change links and the matching of release and cycle call
// factories and the server with the entity's lock let go.
#include <atomic>
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/framework/automation_wrappers/entity_parts.h"
#include "client/framework/factory/factory_entity.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::defects {

inline constexpr LONG kBugTypeCode = 2;
// The events a defect follows.
inline constexpr LONG kChangeLinkAdded = 1;
inline constexpr LONG kChangeLinkRemoved = 2;
inline constexpr LONG kAnswerEmpty = 8;
inline constexpr LONG kAlertChanged = 21;

class CQvBaseBug final : public CFactoryEntity,
                         public qv::alerts::CBaseAlertAndFollowUpManager,
                         public ILinkableEntity {
 public:
  CQvBaseBug(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);
  ~CQvBaseBug() override;

  // Set up by the factory once the base's set-up is done: a new defect
  // shows the status "New" and the logged-in user as its finder, both as
  // loaded (unchanged) values.
  void InitializeNewBug();

  // ---- what the automation object asks -----------------------------------
  // The defects the server finds similar to this one (ratio 0 to 100:
  // E_INVALIDARG otherwise); a virtual defect has none (S_OK, no list).
  HRESULT FindSimilarBugs(LONG ratio, IList** list, const CRemApiLinkXPtr& link);
  // The change sets that link the defect: the change factory's list of
  // "[BUGLINKS]" and the id.
  HRESULT GetChangeLinks(IList** list, const CRemApiLinkXPtr& link);
  // BG_SUBJECT as a number; 0 when the defect has no loaded subject.
  HRESULT GetSubjectId(LONG* id);
  // A refresh of the fields, after which the alerts are read again on
  // their next use.
  HRESULT RefreshWithAlerts();

  // ---- ILinkableEntity ---------------------------------------------------
  // The defect's links to defects and to other entities, each factory made
  // once and kept for the defect's life.
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  // BG_HAS_OTHERS_LINKAGE reads "Y" in any letter case.
  HRESULT GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;
  HRESULT get_BugLinkFactory(IDispatch** factory) override { return GetBugLinkFactory(factory, link_); }
  HRESULT get_LinkFactory(IDispatch** factory) override { return GetLinkFactory(factory, link_); }

  // ---- the base's members the defect's rules change ----------------------
  // An object given to a release or cycle field stands for its ID; a
  // release or cycle set moves its partner (bug_matching.cpp).
  HRESULT SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                        PutOrigin origin = PutOrigin::kClient) override;
  // The fetch asks for the link flags, which no field list names.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

  // Whether the defect's link factories are made yet (they are made on
  // first request).
  bool HasLinkFactories();

 protected:
  // With the session's system flag set, a change of BG_TO_MAIL never locks
  // and another change locks only while nothing but BG_TO_MAIL is changed.
  bool LocksBeforeChange(const CBstr& name) override;
  // The alerts the server delivers in ALERT_DATA.
  HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link) override;

 private:
  // The id as a number; -1 for none.
  LONG IdNumber();
  bool SystemSession();
  // A kept link factory of the class and mark, made on first request.
  HRESULT KeptLinkFactory(bool toDefects, IDispatch** factory, const CRemApiLinkXPtr& link);
  // bug_matching.cpp: the partner cycle emptied when the release it
  // belongs to is no longer the one set; the partner release set to the
  // cycle's.
  HRESULT MatchCycle(const CBstr& releaseField, const VARIANT& value);
  HRESULT MatchRelease(const CBstr& cycleField, const VARIANT& value);
  // The release of a cycle, from the connection's cycle factory;
  // E_POINTER when that factory cannot say.
  HRESULT ReleaseOfCycle(LONG cycle, LONG& release);
  // The field's data type as the project's metadata gives it; 0 when
  // unknown.
  LONG FieldDataType(const CBstr& name);

  const CRemApiLinkXPtr link_;
  // Off only while a matching step writes the partner field.
  std::atomic<bool> matching_{true};
  // Guards only the kept factories.
  qv::locks::Mutex factoryLock_{qv::locks::Rank::kLeaf, "defect link factories"};
  CComPtr<IDispatch> bugLinkFactory_;
  CComPtr<IDispatch> linkFactory_;
};

// The defect behind an entity of the object model; null for any other.
CQvBaseBug* BugOf(CQvBaseField* entity);

}  // namespace qv::defects
