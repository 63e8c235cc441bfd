#pragma once
// The rule every component name meets, whoever names the component (a
// put of CO_NAME, the factory's AddItem, its check of a name, and the
// conversion of manual tests): none of the characters the server's file
// names and scripts cannot hold, not empty once trimmed, and at most 255
// characters. A new component's failure is 7004, an existing one's 1305,
// with the message that says which rule failed (122, 124, 126).
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

inline constexpr int kComponentNameMaxLength = 255;

// The text without the white space at both ends.
CBstr TrimmedComponentText(const CBstr& text);

// S_OK with the trimmed name in trimmed, or the product error raised.
HRESULT CheckComponentName(const CBstr& name, bool isNew, CBstr& trimmed);

// The rule of a component folder's name, which the conversion of manual
// test folders applies to the folder it makes: not empty once trimmed,
// none of \ ^ * (1305, message 124 or 237).
HRESULT CheckComponentFolderName(const CBstr& name);
