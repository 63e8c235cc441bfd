#include "client/core/factories/table_names.h"

// constexpr, so that every constant (and PV_DATA_TYPE below) is set before
// any code of the module runs.
#define QV_TABLE_NAME(name, value) constexpr const OLECHAR* name = u"" value;
#include "client/core/factories/table_names.def"
#undef QV_TABLE_NAME

const OLECHAR* PV_DATA_TYPE = PARAM_TABLE;
