#pragma once
// What a generated interface header needs to name its descriptor table;
// the table itself is defined in the generated sources.
namespace qv::com {
struct InterfaceDesc;
}  // namespace qv::com
