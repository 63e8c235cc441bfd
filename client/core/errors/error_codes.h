#pragma once
// The product's error codes ("General error codes." of the type library).
// A failure with product code c reaches the client as the HRESULT
// 0x80040000 | c (see global_errors.h).
#include "platform/automation/types.h"

enum tagQvAPI_ERRORCODES : LONG {
#define QV_ERROR_CODE(name, value) name = value,
#include "client/core/errors/error_codes.def"
#undef QV_ERROR_CODE
};
