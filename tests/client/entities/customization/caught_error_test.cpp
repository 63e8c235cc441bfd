// What a member of a customization object answers with for what it
// raised: a COM error keeps its code and description, anything else is
// 5000.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/caught_error.h"
#include "client/idl/customization.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/support/thread_error.h"

namespace {

// CaughtError is handed just the class and interface ids, so it has to look at the exception still
// being handled and works only when called inside a catch block. A raise that throws nothing
// yields S_OK, which the FAILED check in the test then catches.
HRESULT AnswerFor(const std::function<void()>& raise) {
  try {
    raise();
    return S_OK;
  } catch (...) {
    return qv::customization::CaughtError(CLSID_Customization, IID_ICustomization);
  }
}

TEST(CaughtError, AComErrorKeepsItsCodeAndDescriptionAnythingElseIs5000) {
  const HRESULT groupMissing = qv::core::RaiseComError(u"Failed to find user group.", u"Groups",
                                                       qv::core::ProductHResult(1480));
  // GetErrorInfo passes a reference to the caller and empties the thread's error slot. The
  // description expected in the first case must therefore come from the error object that raised
  // was given, not from what RaiseComError left on the thread.
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  const qv::ComError raised(groupMissing, info);
  info->Release();

  struct Case {
    const char* what;
    std::function<void()> raise;
    unsigned code;
    std::u16string description;
  };
  const Case cases[] = {
      {"a COM error", [&] { throw raised; }, 1480u, u"Failed to find user group."},
      {"another exception", [] { throw std::runtime_error("boom"); }, 5000u,
       std::u16string(qv::core::ErrorCodeMessage(5000))},
      {"a COM error without information", [] { throw qv::ComError(qv::core::ProductHResult(1002)); }, 1002u, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HRESULT hr = AnswerFor(c.raise);
    EXPECT_TRUE(FAILED(hr));
    // ProductErrorOf splits the answer into product code and description. The case without
    // information expects 1002 with an empty text, so a missing description is not replaced by the
    // one for 5000.
    const auto [code, description] = qv::testing::ProductErrorOf(hr);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(description, c.description);
  }
}

}  // namespace
