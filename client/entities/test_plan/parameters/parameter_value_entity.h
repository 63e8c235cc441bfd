#pragma once
// CQvBaseParameterValue: the value one owner (a design step, a test, a
// test instance, a run or a test configuration) gives one parameter of its
// test. Its key is the test parameter's id; its fields are the test
// parameter's ("TEST_PARAMS") and the owner's stored value ("STEP_PARAMS":
// SP_ID -1 while the owner stores none). Only SP_PARAM_ACTUAL_VALUE may be
// changed (5001 for any other column). The first post of an owner's value
// creates it (METHOD CREATE), later ones change it; the owner hears of
// each (event 20).
//
// The same parameter has one item per owner: the key text carries the
// owner's key text after a "|", so that the project's caches tell the
// owners' values apart.
//
// A value's lock is its owner's: events 14 and 15 ("ADD_PARAMVALUE1"), and
// the lock state of the owner's test (design step) or of the test
// instance.
//
// Locks: the entity's own (the base's). Events to the owner go out with
// it let go.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/factory/factory_entity.h"

// What a value knows of its owner.
struct ParameterValueOwner {
  LONG ownerId = -1;
  LONG ownerType = -1;
  LONG testId = -1;
  LONG key3 = -1;
  // The owner's table ("DESSTEPS", "TEST", "TESTCYCL", "RUN", ...).
  CBstr ownerTable;
  // The factory's owner key text.
  CBstr suffix;
};

class CQvBaseParameterValue : public CFactoryEntity {
 public:
  static constexpr LONG kTypeCode = 68;

  // owner: what the factory that makes the value knows of its owner; the
  // suffix is the value's from the start, since the factory caches it by
  // its key text.
  CQvBaseParameterValue(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, ParameterValueOwner owner);

  ParameterValueOwner Owner();

  // ---- entity base ------------------------------------------------------
  // The owner's lock: event 14 (changed reports VARIANT_FALSE), event 15;
  // a new value is not locked, one of a design step shows the lock of
  // the step's test, one of a test instance that instance's; any other
  // VARIANT_FALSE and S_FALSE.
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  bool LocksOwnRowOnChange() const override { return false; }
  // The base key text, "|" and the owner's key text.
  CBstr GetKeyText() override;
  // Only SP_PARAM_ACTUAL_VALUE: 5001 for any other column. The first
  // change locks the owner first.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  // "PostSimpleKeyEntity"; an exception other than a COM error is 5000.
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;
  // The value's request ("GetHistStepParams" for a version's owner, else
  // "GetSimpleKeyEntity"), its records completed as a list's.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;

 protected:
  // The value's own record (the base's is not used).
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  // A created value takes the id the server gave it.
  HRESULT OnPostAnswer(const CBstr& answer) override;
  // Reads back what the answer left open, tells the owner (event 20) and
  // lets it go (event 15).
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  HRESULT NameError(LONG code, UINT message);

  const CRemApiLinkXPtr link_;
  // Under the entity's lock.
  ParameterValueOwner owner_;
  bool posted_ = false;
  bool readBack_ = false;
};

// The field record of a value as the server sent it, completed for an
// owner that stores none: SP_OWNER_ID, SP_TEST_PARAM_ID (the test
// parameter's id), an empty SP_PARAM_ACTUAL_VALUE, SP_ENTITY and SP_ID -1.
CBstr CompleteParameterValueFields(const CBstr& fields, const CBstr& parameterId, LONG ownerId,
                                   const CBstr& ownerTable);

// The value behind an entity of the object model; null for any other.
CQvBaseParameterValue* ParameterValueOf(CQvBaseField* entity);
