#include "tests/client/construction/owner_roads.h"

#include <vector>

namespace qv::construction_test {

std::span<const OwnerRoad> LibrariesOwnerRoads() {
  static const std::vector<OwnerRoad> roads = {};
  return roads;
}

}  // namespace qv::construction_test
