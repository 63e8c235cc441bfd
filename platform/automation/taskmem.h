#pragma once
// The task allocator: memory that one side allocates and the other side of
// an interface call frees (out-parameter strings and arrays).
#include <cstddef>

void* CoTaskMemAlloc(std::size_t cb);
// Null pv allocates; cb 0 frees and returns null.
void* CoTaskMemRealloc(void* pv, std::size_t cb);
// Null is ignored.
void CoTaskMemFree(void* pv);
