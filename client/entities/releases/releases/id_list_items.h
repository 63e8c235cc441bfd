#pragma once
// The items of a ";"-separated text of ids, as a release or cycle tree
// field holds them, through one list request of the factory (a filter on
// its key column naming every id), in the order the text gives them; ids
// the server does not know are left out.
#include "client/core/text/cbstr.h"
#include "client/framework/factory_template/factory_template_core.h"

// single: the first item as VT_DISPATCH; else all of them as a list
// (VT_DISPATCH). No item (or no id): VT_EMPTY. value is cleared first.
HRESULT ItemsOfIdText(CFactoryTemplateCore& factory, const CBstr& keyColumn, const CBstr& ids, bool single,
                      VARIANT* value);
