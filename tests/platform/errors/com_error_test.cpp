/*
 * Checks that a ComError pairs an HRESULT with an optional IErrorInfo and owns references to it,
 * by watching the object's count as exceptions are built, copied, assigned and destroyed.
 * ThrowIfFailed draws that object from the calling thread's slot, so the last test fills the slot
 * with SetErrorInfo before the failure that should carry a description.
 */
#include <gtest/gtest.h>

#include "platform/errors/com_error.h"
#include "tests/platform/errors/error_fixtures.h"

namespace qv::testing {
namespace {

TEST(ComErrorTest, CarriesTheErrorInformation) {
  IErrorInfo* info = MakeErrorInfo(u"Project is not connected.", u"Zeph.Connection");
  {
    // Severity 1 in bit 31, facility 4 from bit 16 and code 1021 (0x3FD) make 0x800403FD.
    ComError error(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 1021), info);
    EXPECT_EQ(ReferenceCount(info), 2u);
    EXPECT_EQ(error.Error(), static_cast<HRESULT>(0x800403FD));
    EXPECT_EQ(error.Description(), u"Project is not connected.");
    EXPECT_EQ(error.Source(), u"Zeph.Connection");
    EXPECT_STREQ(error.what(), "Project is not connected.");
    EXPECT_EQ(error.ErrorMessage(), u"Unknown error 0x800403FD");

    ComError copy = error;
    EXPECT_EQ(ReferenceCount(info), 3u);
    ComError assigned(E_FAIL);
    assigned = copy;
    // One reference each for info, error, copy and assigned.
    EXPECT_EQ(ReferenceCount(info), 4u);
    EXPECT_EQ(assigned.Description(), u"Project is not connected.");

    IErrorInfo* handedOut = error.ErrorInfo();
    EXPECT_EQ(handedOut, info);
    // ErrorInfo() adds a reference for its caller; without this release the count after the block
    // would be 2, not 1.
    handedOut->Release();
  }
  EXPECT_EQ(ReferenceCount(info), 1u);
  info->Release();
}

TEST(ComErrorTest, MessagesOfResults) {
  struct Case {
    HRESULT hr;
    const char16_t* message;
  } cases[] = {
      {E_INVALIDARG, u"Invalid argument"},
      {DISP_E_TYPEMISMATCH, u"Type mismatch"},
      {DISP_E_OVERFLOW, u"Value out of range"},
      {static_cast<HRESULT>(0x8004D00F), u"Unknown error 0x8004D00F"},
      {static_cast<HRESULT>(0x80040200), u"Unknown error 0x80040200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hr);
    ComError error(c.hr);
    EXPECT_EQ(error.ErrorMessage(), c.message);
    EXPECT_TRUE(error.Description().empty());
    EXPECT_TRUE(error.Source().empty());
    EXPECT_EQ(error.ErrorInfo(), nullptr);
  }
  EXPECT_STREQ(ComError(DISP_E_OVERFLOW).what(), "Value out of range");
}

TEST(ComErrorTest, ThrowIfFailedTakesTheThreadsErrorInformation) {
  EXPECT_NO_THROW(ThrowIfFailed(S_OK));
  EXPECT_NO_THROW(ThrowIfFailed(S_FALSE));

  IErrorInfo* info = MakeErrorInfo(u"Node not found.");
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  try {
    ThrowIfFailed(E_FAIL);
    FAIL() << "no exception";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Error(), E_FAIL);
    EXPECT_EQ(error.Description(), u"Node not found.");
  }
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "the slot was handed to the exception";
  // The exception's reference ended with its catch block, which leaves the one from MakeErrorInfo.
  EXPECT_EQ(ReferenceCount(info), 1u);
  info->Release();

  // The first throw emptied the slot, so this error has no description and what() falls back to
  // the message of its result.
  try {
    ThrowIfFailed(DISP_E_BADINDEX);
    FAIL() << "no exception";
  } catch (const ComError& error) {
    EXPECT_TRUE(error.Description().empty());
    EXPECT_STREQ(error.what(), "Invalid index");
  }
  EXPECT_THROW(ThrowComError(E_POINTER), ComError);
}

}  // namespace
}  // namespace qv::testing
