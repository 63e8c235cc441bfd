#pragma once
// The collections a provider can present: each type's table (whose field
// list the connection gives) and the connection's factory of its entities.
#include <string_view>

namespace qv::flatapi {

inline constexpr int tdctBugs = 1;

struct TCollectionTypeInfo {
  std::string_view table;    // empty: the type has no table
  std::u16string_view factory;  // empty: the connection gives no factory
};

// Types outside the known ones have neither.
TCollectionTypeInfo CollectionTypeInfo(int type);

}  // namespace qv::flatapi
