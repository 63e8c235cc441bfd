#pragma once
// Hashing and equality of cache keys: keys that differ only in the case of
// ASCII letters are the same key.
#include <cstddef>

#include "client/core/text/cbstr.h"

// h = h * 5 + c over the UTF-16 units of the upper-case key, in 32 bits.
// Kept for callers that rely on its value; it places keys badly (the
// decimal ids 1..1,000,000 give only about 40,000 distinct values, and no
// mixing of the result can separate keys it already maps to one value), so
// the caches place their keys with cbstr_key_hash.
struct cbstr_hash {
  std::size_t operator()(const CBstr& key) const;
};

// The hash the caches place keys by: every unit, with ASCII letters folded
// to one case, goes through a 64-bit multiply-xor mix, and the result is
// finished so that its low bits depend on every unit as well.
struct cbstr_key_hash {
  std::size_t operator()(const CBstr& key) const;
};

// Equal when only the case of ASCII letters differs.
struct cbstr_is_equal {
  bool operator()(const CBstr& a, const CBstr& b) const { return a.EqualsNoCase(b); }
};
