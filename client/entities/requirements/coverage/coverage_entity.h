#pragma once
// CQvBaseCoverageEntity: one REQ_COVER row, always reached through the
// factory of an owner (a test, a test instance or a requirement), which
// attaches the owner's key text to every object it makes. The row's cache
// name is its own key text, "|" and the owner's key text, so the views of
// one row from its requirement and from its test are two objects.
//
// A new row of a test's or instance's factory starts with the owner as its
// covering side (RC_ENTITY_TYPE, RC_ENTITY_ID, and for a test the mode
// "All Configurations"), one of a requirement's factory with RC_REQ_ID:
// kept as loaded, so they count as no change. It is created with CoverReq;
// a stored row changes only its coverage mode ("PostReqCover").
//
// Locks: the entity's own (the base's); the owner key is kept under it.
// Server calls for the row's fetch and post run under it, as every
// entity's do; the factories the row hands out are made with it let go.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/simple_key_entity.h"

class CQvBaseCoverageEntity : public CQvBaseSimpleKeyField {
 public:
  CQvBaseCoverageEntity(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CQvBaseSimpleKeyField(std::move(binding)), link_(std::move(link)) {}

  // Keeps the owner's key text and fills the owner fields of a new row.
  HRESULT AttachOwner(const CBstr& ownerKey);
  CBstr OwnerKey();
  // The owner's type code (the table its key names): -1 without an owner
  // or for a table the object types do not know.
  LONG OwnerType();
  // The id in the owner's key; -1 when the key names none.
  LONG OwnerId();

  CBstr GetKeyText() override;
  // A new row sends its two sides and its mode beside NEW_VALUES.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  // Which columns a row may change, by its owner and whether it is stored.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  // A new row: CoverReq; a stored one: "PostReqCover" of its mode.
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;
  // The row is read with GetCoverage, naming the owner's table.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;
  // The owner's question 8 is answered empty, without the base's handling.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

  // Refresh and Undo, then the owner fields of a new row again.
  HRESULT RefreshCoverage();
  HRESULT UndoCoverage();
  // Whether a post would send the mode (the one change a stored row has).
  bool CoverageModeChanged();

  // The covered requirement: 1420 when RC_REQ_ID names none.
  HRESULT GetRequirementEntity(IDispatch** requirement);
  // The covering test (in the row's baseline) or test instance.
  HRESULT GetTargetEntity(IDispatch** target);
  // A factory of the row's configuration or criterion coverage, owned by
  // this row (type 34, its cache name).
  HRESULT GetRowFactory(const char16_t* factoryClass, IDispatch** factory);

 private:
  // Under the entity's lock.
  HRESULT FillOwnerFields();
  HRESULT Refuse(LONG code, UINT message) const;
  LONG OwnerTypeLocked() const;

  const CRemApiLinkXPtr link_;
  CBstr ownerKey_;
};
