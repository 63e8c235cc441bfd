#pragma once
// The project store's lock: re-entrant, and it knows whether the calling
// thread holds it. The store's members that tell subscribers let the lock go
// for each call, one level deep; a caller that already held it would keep it
// held through the call, so debug builds refuse that hold outright.
#include "platform/locks/ranked.h"

using CProjectLock = qv::locks::CriticalSection;
