#pragma once
// Classes that no creator makes: each is handed out by a member of the object
// that owns it. A road here reaches it through those members, late-bound, in
// a session on the sample project at the loopback gateway, as a program would.
#include <array>
#include <functional>
#include <span>
#include <string>

#include "client/idl/connection.h"
#include "platform/com/com_ptr.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::construction_test {

// What a road starts from.
struct OwnerRoadStart {
  IQvConnection13* connection;  // logged in, the sample project open
  gateway::Gateway& gateway;    // to serve what a road needs or check what it sent
  gateway::SampleProject& project;
};

// One class's road: the object, or null with `why` saying where it stopped.
struct OwnerRoad {
  const char16_t* className;  // the class's name in the type library
  std::function<CComPtr<IUnknown>(OwnerRoadStart& start, std::string& why)> make;
};

// The tables, one file per area of the object model.
std::span<const OwnerRoad> CustomizationOwnerRoads();  // owner_roads_customization.cpp
std::span<const OwnerRoad> TestLabOwnerRoads();        // owner_roads_test_lab.cpp
std::span<const OwnerRoad> SharedOwnerRoads();         // owner_roads_shared.cpp: the rest
std::span<const OwnerRoad> LibrariesOwnerRoads();      // owner_roads_libraries.cpp

inline std::array<std::span<const OwnerRoad>, 4> AllOwnerRoads() {
  return {CustomizationOwnerRoads(), TestLabOwnerRoads(), SharedOwnerRoads(), LibrariesOwnerRoads()};
}

}  // namespace qv::construction_test
