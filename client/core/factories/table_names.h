#pragma once
// The server's table and column names, one exported constant each
// (table_names.def lists them). Server names are compared without regard
// to case where the object model looks them up.
#include "platform/automation/types.h"

#define QV_TABLE_NAME(name, value) extern const OLECHAR* const name;
#include "client/core/factories/table_names.def"
#undef QV_TABLE_NAME

// The table of the parameter values: the same text as PARAM_TABLE.
extern const OLECHAR* PV_DATA_TYPE;
