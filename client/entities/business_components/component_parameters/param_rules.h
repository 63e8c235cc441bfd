#pragma once
// The rules every component parameter meets, whoever names it: its name
// begins with an ASCII letter and holds only ASCII letters, digits and "_"
// (no white space), and its value is not wrapped in curly brackets (the
// server reads such a value as a reference to another parameter).
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

// Empty when the name passes; else "<" + the offending characters, each
// once, in the order met + ">" ("<>" for an empty name).
CBstr ParamNameOffenders(const CBstr& name);
bool IsParamNameValid(const CBstr& name);
bool IsParamValueValid(const CBstr& value);

// The refusals, 7006 with messages 123 and 684 naming the text (every
// "&" doubled, so that the message shows it as given).
HRESULT RefuseParamName(const CBstr& name);
HRESULT RefuseParamValue(const CBstr& value);

// Whether a field read holds a value: a row's empty column reads as an
// empty text or null, as a value never set reads empty.
bool HoldsValue(const VARIANT& value);
