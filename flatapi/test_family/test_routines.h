#pragma once
// The work behind the test exports, over the held connection by late
// binding: creation (with the road of servers of version 720), the folder
// path a caller's path mode asks for, the searches by folder path, by
// subject path and among the tests outside every folder, and a test's
// folder path. Each raises what the object model raised; the exports'
// frame turns that into result 2 with its message.
//
// Caller names go into filters quoted as the object model quotes a value,
// so that a quote or " OR " in a name cannot widen the filter.
#include <optional>
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

inline constexpr long kPathModeClient = 2;

struct TestRequest {
  long pathMode = 0;
  std::string name;
  std::string type;
  std::string tester;
  long nodeId = 0;
};

struct CreatedTest {
  std::string path;
  long id = 0;
};

// A new test in the folder (or, for a node id below 1, through the
// connection's own test factory), status "Design". A name the folder holds
// already (an automation error with 1055 in the low 16 bits of its code)
// raises "Duplicate test name"; any other failure keeps its own message.
CreatedTest CreateTest(IDispatch* connection, const TestRequest& request);
// The same on a server of version 720: the factory makes the test from
// its name, and the test's path in the repository is made here.
CreatedTest CreateTest720(IDispatch* connection, const TestRequest& request);

// The test's folder in the form the path mode asks for, its virtual-user
// folder for a load test, no trailing separator. None when the key gives
// no test.
std::optional<std::string> TestFolderPath(IDispatch* connection, long path_mode, long key);

// The key of the test whose folder is the path (as TestFolderPath gives
// it); none when no test has it.
std::optional<long> FindTestByFolderPath(IDispatch* connection, long path_mode, std::string_view path);
// The key out of a local test folder path: the part that ends with "@" and
// the project's name, "test", a part ending with the key, the key.
std::optional<long> KeyFromClientPath(std::string_view path, std::string_view project);

// The first test named so in the folder of the path or below it; none
// when there is none.
std::optional<long> FindTestInFolder(IDispatch* connection, std::string_view folder_path, std::string_view name);
// A test of that name outside every folder.
std::optional<long> FindUnattachedTest(IDispatch* connection, std::string_view name);

// The path of the test's folder in the subject tree; none when the key
// gives no test.
std::optional<std::string> TestSubjectPath(IDispatch* connection, long key);

}  // namespace qv::flatapi
