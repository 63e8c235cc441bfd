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
// Locks: the entity's own (the base's). Events to the test go out with it
// let go.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/factory/factory_entity.h"

class CQvBaseDesignStep : public CFactoryEntity {
 public:
  static constexpr LONG kTypeCode = 4;

  CQvBaseDesignStep(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);

  // Attaches the step to its test (the factory's owner id). A new step
  // learns the test's id and the order -4 as loaded values.
  HRESULT AttachToOwner(LONG testId);
  LONG TestId();

  // ---- entity base ------------------------------------------------------
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;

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

  const CRemApiLinkXPtr link_;
  // Under the entity's lock.
  LONG testId_ = -1;
  bool created_ = false;
  bool postAnswered_ = false;
  bool answerHasParams_ = false;
  CBstr answerParams_;
};

// The design step behind an entity of the object model; null for any
// other entity.
CQvBaseDesignStep* DesignStepOf(CQvBaseField* entity);
