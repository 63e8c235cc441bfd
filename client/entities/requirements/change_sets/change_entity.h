#pragma once
// The change sets of source files (CHANGE, type 15) and their file entries
// (CHANGE_ENTRY, type 16).
//
// CQvBaseChange keeps its defect links as the id list CH_BUG_LINKS, which
// only AddBugLink and RemoveBugLink change: they collect additions and
// removals (ordered sets; one cancels the other) until the next post sends
// them as ADD_LINK and DEL_LINK beside the fields, a Refresh drops them or
// a defect's removal (event 2, "[BUG]" and its id) forgets it. A change
// with pending links counts as modified. Once posted, each linked or
// unlinked defect is told (event 1 or 2, the text "15"), with the change's
// lock let go, and CH_BUG_LINKS and CH_CREATION_DATE are read again.
//
// CQvBaseChangeEntry belongs to the change of its parent key: a new entry
// stores it in CE_CHANGE_ID, its post names it (CHANGE_ID) and so does its
// fetch (OWNER_ID).
//
// Locks: the entity's own (the base's) guards the pending sets; factories
// and defects are reached with it let go.
#include <memory>
#include <set>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/entity_object/own_changes.h"
#include "client/framework/factory/factory_entity.h"

class CQvBaseChange final : public CFactoryEntity, public IOwnChanges {
 public:
  CQvBaseChange(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);

  // S_FALSE when the id is already pending addition (removal), nothing
  // changed; a pending removal (addition) of the id is dropped instead.
  HRESULT AddBugLink(LONG id);
  HRESULT RemoveBugLink(LONG id);
  // The pending sets dropped, then every value read again.
  HRESULT RefreshChange();
  // The linked defects: the connection's defect factory's list of
  // CH_BUG_LINKS.
  HRESULT GetBugLinks(IList** list);
  // A new entry factory of the change, bound to its key.
  HRESULT GetChangeEntryFactory(IDispatch** factory);
  bool AutoGetLinks();
  void SetAutoGetLinks(bool on);

  // ---- entity base ------------------------------------------------------
  // CH_BUG_LINKS (any case) is read-only: 1304.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  using CQvBaseField::put_Field;
  // Sent with PostChange.
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // Pending defect links (under the entity's lock).
  bool HasOwnChanges() override;

 protected:
  // ADD_LINK and DEL_LINK (ascending ids, each only when there are any)
  // first, then the base's record.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  HRESULT OnPostAnswer(const CBstr& answer) override;
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  const CRemApiLinkXPtr link_;
  // Under the entity's lock.
  std::set<LONG> added_;
  std::set<LONG> removed_;
  bool autoGetLinks_ = true;
  // What the last post sent, told to the defects once its lock is let go.
  std::vector<LONG> toTellAdded_;
  std::vector<LONG> toTellRemoved_;
};

class CQvBaseChangeEntry final : public CFactoryEntity {
 public:
  CQvBaseChangeEntry(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);

  // Set up by the factory: the parent change's key text; a new entry keeps
  // it as CE_CHANGE_ID's loaded value.
  HRESULT AttachToChange(const CBstr& changeKey);

  // ---- entity base ------------------------------------------------------
  // OWNER_ID, sent with GetChangeEntryValue.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;
  // Sent with PostChangeEntry.
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;

 protected:
  // CHANGE_ID first, then the base's record.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  HRESULT OnPostAnswer(const CBstr& answer) override;

 private:
  const CRemApiLinkXPtr link_;
  // Under the entity's lock.
  CBstr changeKey_;
};

CQvBaseChange* ChangeOf(CQvBaseField* entity);
CQvBaseChangeEntry* ChangeEntryOf(CQvBaseField* entity);

// Tells the defects of the ids (type 2, under their keys in the link's
// project) the event with the text; the first refusal is returned, the
// others are still told.
HRESULT TellDefects(const CRemApiLinkXPtr& link, const std::vector<LONG>& ids, LONG eventValue, const CBstr& text);
