#pragma once
// Beside CCustomizationSection, the lists section: the questions the
// project store and the field value checks ask of the customization
// lists, and the step after a commit of the lists alone.
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

namespace qv::customization {

class ICustomizationListQuestions {
 public:
  virtual ~ICustomizationListQuestions() = default;
  // The list whose tree holds the node number, a new reference; S_FALSE
  // when no list does.
  virtual HRESULT ListOfNumber(LONG id, IDispatch** list) = 0;
  // S_OK when a node of the list (as ListOfNumber hands it out) carries
  // the value as its name (letter case ignored), S_FALSE when none does.
  virtual HRESULT ListHolds(IDispatch* list, const CBstr& value) = 0;
  // With the "Lists" text of the lists commit's answer (or an empty
  // text): removes what was deleted, gives new nodes the server's numbers
  // ("DIFF" pairs of ID and OLD_ID) and makes every node clean.
  virtual HRESULT AfterListsCommit(const CBstr& text) = 0;
};

}  // namespace qv::customization
