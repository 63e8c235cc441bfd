#pragma once
// What a design step's automation object asks of the test parameters: the
// parameters of the called test the step gives values (LinkedParams) and
// the step's texts with their parameters replaced by their values. The
// test parameters install the part when they load; until then those
// members answer REGDB_E_CLASSNOTREG.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"

class CQvBaseDesignStep;

class IDesignStepParameterPart {
 public:
  virtual ~IDesignStepParameterPart() = default;
  virtual HRESULT LinkedParams(CQvBaseDesignStep& step, const CRemApiLinkXPtr& link, IDispatch** params) = 0;
  // The column's text (DS_DESCRIPTION, DS_EXPECTED) evaluated.
  virtual HRESULT EvaluatedText(CQvBaseDesignStep& step, const CBstr& column, const CRemApiLinkXPtr& link,
                                CBstr& text) = 0;
};

// Installing null takes the part away again.
void SetDesignStepParameterPart(std::shared_ptr<IDesignStepParameterPart> part);
std::shared_ptr<IDesignStepParameterPart> DesignStepParameterPart();
