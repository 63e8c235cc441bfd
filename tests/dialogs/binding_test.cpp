#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/binding/qv_api.h"
#include "dialogs/binding/qv_api_error.h"
#include "tests/test_paths.h"

namespace qv::dialogs {
namespace {

// The error a raising wrapper gives, or none.
template <typename Call>
std::pair<int32_t, std::string> ErrorOf(Call call) {
  try {
    call();
  } catch (const EQvAPIError& error) {
    return {error.Code(), error.what()};
  }
  return {0, ""};
}

TEST(QvApiError, MessageIsPrefixTextAndCode) {
  const EQvAPIError error(2, "T");
  EXPECT_STREQ(error.what(), "QvAPI Error - T(2)");
  EXPECT_EQ(error.Code(), 2);
  EXPECT_EQ(error.Text(), "T");
}

TEST(QvApiBinding, BindsTheLibraryOfTheFirstFolderThatHoldsIt) {
  // A relative folder is never handed to the loader, even when it names a
  // folder that holds a library (here, from the test's working folder, the
  // one without QvAPI_RunQuery).
  QvApiLibrary library({"stand_in/no_run_query/", QV_STAND_IN_EMPTY, QV_STAND_IN_WHOLE});
  QvApi api(library);
  EXPECT_EQ(api.GetQvVersion(), 720);
  int32_t records = -1, length = 0;
  EXPECT_EQ(api.QvAPI_RunQuery("SELECT 1", &records, 0, nullptr, nullptr, &length, nullptr), 0);
  int32_t count = -1;
  EXPECT_EQ(api.QvAPI_TreeGetNumberOfChildren(2, &count), 0);
  EXPECT_EQ(count, 3);
  // Functions the library lacks: the wrappers with a fixed answer give it.
  int32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(api.QvAPI_GetLoadProgress(&a, &b, &c), 2);
  EXPECT_EQ(api.QvAPI_StopLoad(), 2);
  EXPECT_EQ(api.QvAPI_LoadAttach("p", 1, "f", 0), 2);
  EXPECT_EQ(api.QvAPI_GetInstOfTestInCycle("set", 1, &a, nullptr), 2);
}

TEST(QvApiBinding, MissingFunctionRaisesOnEveryCall) {
  QvApiLibrary library({QV_STAND_IN_NO_RUN_QUERY});
  QvApi api(library);
  EXPECT_EQ(api.GetQvVersion(), 720);
  for (int attempt = 0; attempt < 2; ++attempt) {
    int32_t records = -1, length = 0;
    const auto [code, message] =
        ErrorOf([&] { api.QvAPI_RunQuery("SELECT 1", &records, 0, nullptr, nullptr, &length, nullptr); });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(message, "QvAPI Error - Function QvAPI_RunQuery is not found in qvclient.dll(2)");
  }
}

TEST(QvApiBinding, UnloadableLibraryGivesFixedAnswersOrTheLoadError) {
  QvApiLibrary library({QV_STAND_IN_EMPTY});
  QvApi api(library);
  EXPECT_EQ(api.GetQvVersion(), 0);
  EXPECT_EQ(api.GetLANOnlyMode(), 0);
  int32_t supported = 7;
  EXPECT_EQ(api.QvAPI_IsVersionControlSupported("", "", &supported), 2);
  EXPECT_EQ(supported, 7);
  QvVariant connection{};
  connection.vt = 3;
  connection.value.number = 42;
  api.GetQvConnection(&connection);
  EXPECT_EQ(connection.vt, 3);
  EXPECT_EQ(connection.value.number, 42);
  char buffer[256];
  const auto [code, message] = ErrorOf([&] { api.QvAPI_TreeGetNodeAttribute(2, 0, buffer); });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(message, "QvAPI Error - Failed to load qvclient.dll(2)");
}

TEST(QvApiBinding, CheckResultRaisesWithTheKeptErrorText) {
  QvApiLibrary library({QV_STAND_IN_WHOLE});
  QvApi api(library);
  EXPECT_NO_THROW(CheckQvAPIResult(api, 0));
  char buffer[256];
  const int32_t result = api.QvAPI_TreeGetNodeAttribute(999, 0, buffer);
  const auto [code, message] = ErrorOf([&] { CheckQvAPIResult(api, result); });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(message, "QvAPI Error - Node not found(2)");
  // Without a library the text cannot be read and stays empty.
  QvApiLibrary none({QV_STAND_IN_EMPTY});
  QvApi without(none);
  EXPECT_EQ(ErrorOf([&] { CheckQvAPIResult(without, 11); }).second, "QvAPI Error - (11)");
}

}  // namespace
}  // namespace qv::dialogs
