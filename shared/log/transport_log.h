#pragma once
// The transport's debug log (see debug_log.h).
#include "shared/log/debug_log.h"
