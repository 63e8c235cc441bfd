#pragma once
// CQvBaseDesignStep: one numbered step of a test's script, a row of
// "DESSTEPS" (type 4) belonging to the test "DS_TEST_ID". Beside the
// entity base it knows its test: a new step gets the test's id and the
// order -4 (the server puts it last), its post names the test (TESTID),
// a new step's order (ORDER) and, when a text changed, the change of its
// parameters (PARAMS); it tells the test of what it did (event 1 when
// created, event 15 after every post so the test lets go of its lock) and
// takes the test's new id (event 9).
//
// Its lock is the test's: locking sends event 14, unlocking event 15, and
// the lock state is the test's. The parameters of a called test
// (LinkedParams) and the values the evaluated texts read are kept from
// one fetch of the step to the next, or until the step hears that they
// changed (event 20), instead of being read again at every call.
//
// Locks: the entity's own (the base's). Events to the test go out with it
// let go.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/test_plan/step_params/step_params.h"
#include "client/framework/factory/factory_entity.h"
#include "platform/com/com_ptr.h"

class [[gnu::visibility("hidden")]] CQvBaseDesignStep : public CFactoryEntity {
 public:
  static constexpr LONG kTypeCode = 4;

  CQvBaseDesignStep(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);

  // Attaches the step to its test (the factory's owner id). A new step
  // learns the test's id and the order -4 as loaded values.
  HRESULT AttachToOwner(LONG testId);
  LONG TestId();

  // Sets the called test from a test object, its id (VT_I4), or VT_NULL
  // for none (E_INVALIDARG for anything else); the owning test must be
  // readable. wrapper: the step's object, which the put names.
  HRESULT PutLinkTest(const VARIANT& test, IDispatch* wrapper);
  // The parameters of the called test as this step gives them: 6000 for a
  // step that calls none.
  HRESULT GetLinkedParams(IDispatch** params);
  // The text of DS_DESCRIPTION or DS_EXPECTED with every parameter replaced
  // by the value the test gives it (empty for one without a value).
  HRESULT GetEvaluatedText(const CBstr& column, CBstr& text);

  // ---- entity base ------------------------------------------------------
  // 9: the test's new id; 14 and 15: the test's lock; 20: the parameters
  // of the called test changed.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // TESTID; "GetHistDesStepValue" for a version's step. Records that carry
  // the test's data (TEST) are not the step's: they go to the test's.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  bool LocksOwnRowOnChange() const override { return false; }
  // The parameter names of a description or expected result are checked
  // (as test parameter names); the first change of a posted step locks the
  // test first.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

 protected:
  // TESTID, a new step's ORDER (then left out of NEW_VALUES) and PARAMS.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  // Notes what the test is to be told: "PARAMS" of the answer, kept in
  // "DS_HAS_PARAMS".
  HRESULT OnPostAnswer(const CBstr& answer) override;
  HRESULT OnAfterCreate(const CFrec& answer) override;
  // Tells the test: event 1 after a creation, then event 15.
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  HRESULT ParamsChange(CBstr& change);
  HRESULT TestOfId(LONG id, IDispatch** test);
  void DropKeptParams();
  // The test's records a read of the step brought, into the project's
  // data cache under the test's key.
  void KeepTestRecords(const CBstr& records);

  const CRemApiLinkXPtr link_;
  // Under the entity's lock.
  LONG testId_ = -1;
  bool created_ = false;
  bool postAnswered_ = false;
  bool answerHasParams_ = false;
  CBstr answerParams_;
  // Kept until the next fetch or event 20.
  CComPtr<CComObject<qv::test_plan::CStepParams>> linkedParams_;
  bool linkedFilled_ = false;
  CComPtr<CComObject<qv::test_plan::CStepParams>> testParams_;
};

// The design step behind an entity of the object model; null for any
// other entity.
CQvBaseDesignStep* DesignStepOf(CQvBaseField* entity);
