/*
 * Follows a failure to what a COM caller gets: an HRESULT and a description. Most tests build the
 * exception by hand with a known last error and look at its code, text and source. The last one
 * throws from work run inside RunInErrorContext. Descriptions are read back from the thread's
 * error object, so a read has to follow the call that published it.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/core/files/error_context.h"
#include "client/core/files/exception.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/system/last_error.h"
#include "platform/text/utf.h"
#include "tests/client/files/files_test_support.h"

namespace {

using namespace NAuxiliary;
using namespace files_test;

std::string LastDescription() {
  IErrorInfo* error = nullptr;
  if (GetErrorInfo(0, &error) != S_OK || !error) return "<none>";
  BSTR description = nullptr;
  error->GetDescription(&description);
  std::string text = description ? Narrow(std::u16string(description)) : "";
  SysFreeString(description);
  error->Release();
  return text;
}

TEST(ServerException, CodeAndSystemErrorBecomeTheResult) {
  struct Case {
    const char* name;
    DWORD lastErrorAtConstruction;
    HRESULT code;
    HRESULT result;
  };
  // A plain code becomes 0x80070000 plus the number: 161 is 0xA1, so 0x800700A1. A recorded system
  // error takes its place, so 5 gives 0x80070005, but a specific HRESULT such as E_INVALIDARG
  // stays.
  const Case cases[] = {
      {"a bad path name", 0, 161, static_cast<HRESULT>(0x800700A1)},
      {"the recorded system error wins", 5, 161, static_cast<HRESULT>(0x80070005)},
      {"an HRESULT stays", 2, E_INVALIDARG, E_INVALIDARG},
      {"E_FAIL takes the system error", 3, E_FAIL, static_cast<HRESULT>(0x80070003)},
      {"E_FAIL alone", 0, E_FAIL, E_FAIL},
  };
  for (const Case& c : cases) {
    SetLastError(c.lastErrorAtConstruction);
    CServerException error(GUID_NULL, GUID_NULL, "NAuxiliary::GetPathServer", c.code, u"The path '%s' is invalid",
                           {u"\\\\"});
    // With the last error cleared before the result is made, the expected 0x80070005 can only come
    // from a value recorded at construction.
    SetLastError(0);
    EXPECT_EQ(error.SetErrorInfo(), c.result) << c.name;
    EXPECT_EQ(LastDescription(), "NAuxiliary::GetPathServer:The path '\\\\' is invalid") << c.name;
  }
}

TEST(ServerException, DescriptionFallsBackToTheSystemText) {
  SetLastError(0);
  CServerException context(GUID_NULL, GUID_NULL, "CProjectRepository::DoSave", 0);
  context.Adopt(CServerException(std::u16string_view()));
  EXPECT_EQ(context.SetErrorInfo(), E_FAIL);
  std::u16string description;
  ASSERT_TRUE(context.FormatDescription(description));
  EXPECT_EQ(Narrow(description), "CProjectRepository::DoSave:" + Narrow(qv::HResultMessage(E_FAIL)));
  // A code the system has no text for.
  CServerException unknown(GUID_NULL, GUID_NULL, "x", static_cast<HRESULT>(0x8004D00F));
  unknown.FormatDescription(description);
  EXPECT_EQ(Narrow(description), "x:Unknown exception");
}

TEST(ServerException, LongTextsAreKeptAndPlaceholdersReadOnlyWhatIsGiven) {
  const std::u16string longPath(2000, u'a');
  // One argument for three placeholders: the second %s and the %d become empty, which leaves two
  // spaces before "()".
  CServerException error(GUID_NULL, GUID_NULL, std::string(100, 's'), E_INVALIDARG, u"The path '%s' is %s (%d)",
                         {longPath});
  EXPECT_EQ(error.GetText(), u"The path '" + longPath + u"' is  ()");
  EXPECT_EQ(error.Source().size(), CServerException::kMaxSource);
}

TEST(ErrorContext, EveryThrownFailureIsAFailureResult) {
  struct Case {
    const char* name;
    std::function<HRESULT()> work;
    HRESULT result;
    const char* description;  // null: not looked at
  };
  const Case cases[] = {
      {"success passes", [] { return S_FALSE; }, S_FALSE, nullptr},
      {"a positive number is a system error", []() -> HRESULT { throw 2L; }, static_cast<HRESULT>(0x80070002),
       nullptr},
      {"an unsigned number too", []() -> HRESULT { throw 23u; }, static_cast<HRESULT>(0x80070017), nullptr},
      {"a negative number is an HRESULT", []() -> HRESULT { throw static_cast<int>(E_INVALIDARG); }, E_INVALIDARG,
       nullptr},
      {"zero is no success", []() -> HRESULT { throw 0; }, E_FAIL, nullptr},
      {"a library failure", []() -> HRESULT { ThrowServerException("inner", 161, u"The path '%s' is invalid", {u"x"}); },
       E_FAIL, "CProjectRepository::DoLoad:The path 'x' is invalid"},
  };
  for (const Case& c : cases) {
    // If the 7 survived, the E_FAIL cases would come out as 0x80070007.
    SetLastError(7);  // cleared by the context
    EXPECT_EQ(RunInErrorContext(GUID_NULL, GUID_NULL, "CProjectRepository::DoLoad", c.work), c.result) << c.name;
    if (c.description) {
      // The thrown text is kept, but its source "inner" gives way to the name of the context.
      EXPECT_EQ(LastDescription(), c.description) << c.name;
    }
  }
}

}  // namespace
