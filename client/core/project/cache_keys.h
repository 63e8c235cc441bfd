#pragma once
// Hashing and equality of cache keys: keys that differ only in the case of
// ASCII letters are the same key.
#include <cstddef>

#include "client/core/text/cbstr.h"

// h = h * 5 + c over the UTF-16 units of the upper-case key, in 32 bits.
struct cbstr_hash {
  std::size_t operator()(const CBstr& key) const;
};

// Equal when only the case of ASCII letters differs.
struct cbstr_is_equal {
  bool operator()(const CBstr& a, const CBstr& b) const { return a.EqualsNoCase(b); }
};
