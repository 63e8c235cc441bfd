/*
 * Joins the translated prefix, the text and the code without further spacing: code 2 with "abc"
 * gives "QvAPI Error - abc(2)" untranslated.
 */
#include "dialogs/binding/qv_api_error.h"

#include "shared/text/translate.h"

namespace qv::dialogs {

EQvAPIError::EQvAPIError(int32_t code, const std::string& text)
    : qv::shared::Exception(qv::shared::Translate("QvAPI Error - ") + text +
                            qv::shared::TranslateFmt("(%d)", {static_cast<int>(code)})),
      code_(code),
      text_(text) {}

}  // namespace qv::dialogs
