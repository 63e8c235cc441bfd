#pragma once
// The table a factory's text search asks the server to search: the
// factory's own, except that a search in steps looks in the design steps
// of tests ("DESSTEPS") and the steps of components ("COMPONENT_STEP").
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"

// options may be null. Only search options whose SearchInSteps reads
// VARIANT_TRUE ask for steps; no options, an object that is no search
// options or a failed read keep the factory's table.
CBstr GetSearchTableName(const CBstr& factoryTable, IDispatch* options);
