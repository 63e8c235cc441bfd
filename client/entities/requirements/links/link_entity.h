#pragma once
// CQvBaseLink: the entity object of a link between a defect and another
// entity, a row of LINK (type 31), as the link factory of one owner hands
// it out. The owner key and the target kind ("BUG" or "OTHERS") are the
// framework link entity's, as are the key text (the link's key, "|" and
// the owner's) and the new link's entity side (its owner). This class
// answers the link's questions relative to its owner (source, target,
// linked-by), keeps the joined defect columns (BG_...) read-only, and
// sends its fetch, post and lock as a link; a post's answer tells each
// requirement it names its count of links (event 30), once the link's lock
// is let go.
//
// Locks: the entity's own (the base's); the connection's lookups of the
// linked entities run with it let go.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/link_factories/link_entity.h"

class CQvBaseLink final : public CLinkEntity {
 public:
  CQvBaseLink(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);

  // The owner's table (BUG, REQ, TEST ...) and id (-1 when its key names
  // none), from the owner key without the mark a defect's links carry.
  CBstr OwnerTable();
  LONG OwnerId();

  // The owner entity.
  HRESULT GetSourceEntity(IDispatch** entity);
  // The other end seen from the owner: a defect's link whose entity side is
  // not the defect itself leads to that entity, any other to LN_BUG_ID's
  // defect.
  HRESULT GetTargetEntity(IDispatch** entity);
  // The defect a new link leads to: a stored link keeps its target (S_OK,
  // nothing changes); an object that is no defect is 5100 (string 235).
  HRESULT PutTargetEntity(IDispatch* defect, IDispatch* wrapper);
  // The entity of LN_ENTITY_TYPE and LN_ENTITY_ID.
  HRESULT GetLinkedByEntity(IDispatch** entity);

  // ---- entity base ------------------------------------------------------
  // Columns beginning "BG_" (any case) are the joined defect's: 1304.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  using CQvBaseField::put_Field;
  // A new link is not on the server: S_FALSE, never locked.
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  // SOURCE_ID, SOURCE_TYPE and TARGET_TYPE, sent with GetLinkValue.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;
  // Sent with PostLink.
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;

 protected:
  HRESULT OnPostAnswer(const CBstr& answer) override;
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  bool Virtual();
  HRESULT ItemOf(const CBstr& table, LONG id, IDispatch** entity);

  const CRemApiLinkXPtr link_;
  // The answer of the last post, kept until its counters are told.
  CBstr postAnswer_;
};

// The link entity behind an entity of the object model; null for any other.
CQvBaseLink* LinkOf(CQvBaseField* entity);
