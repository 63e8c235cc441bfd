#include "tests/client/construction/owner_roads.h"

#include <vector>

namespace qv::construction_test {

std::span<const OwnerRoad> CustomizationOwnerRoads() {
  static const std::vector<OwnerRoad> roads = {
      {u"Customization",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         CComPtr<IDispatch> customization;
         if (FAILED(start.connection->get_Customization(&customization)) || !customization) {
           why = "QvConnection.Customization failed";
           return {};
         }
         return CComPtr<IUnknown>(customization.get());
       }},
  };
  return roads;
}

}  // namespace qv::construction_test
