// The clipboard formats against a real connection: what the object model's
// defect factory copies is read back under the number the UI units
// registered for defects.
#include <gtest/gtest.h>

#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/clipboard/clipboard.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "shared/ui/clipboard/clipboard_formats.h"
#include "shared/ui/clipboard/clipboard_stream.h"
#include "shared/ui/user_lists/late_reads.h"
#include "tests/client/connection_login/session_fixture.h"

namespace qv::ui {
namespace {

class ClipboardSession : public qv::testing::ConnectionSession {};

TEST_F(ClipboardSession, DefectCopiedByItsFactoryReadsBack) {
  CComPtr<IQvConnection13> connection = Opened();
  const auto factory = ReadObject(static_cast<IDispatch*>(connection.get()), u"BugFactory");
  // Clears the clipboard, so that what is read below can only come from this copy.
  qv::clip::EmptyClipboard();
  VARIANT args[3];
  // The variants are initialised before they are filled, because VariantClear at the end relies on
  // a valid type in each.
  for (VARIANT& arg : args) VariantInit(&arg);
  args[0].vt = VT_BSTR;
  args[0].bstrVal = AllocBstr(u"1");
  args[1].vt = VT_I4;
  args[1].lVal = 0;
  args[2].vt = VT_BSTR;
  args[2].bstrVal = AllocBstr(u"");
  VARIANT copied;
  VariantInit(&copied);
  qv::com::DispatchError error;
  ASSERT_EQ(qv::com::CallMethod(factory.get(), u"CopyToClipBoard", args, &copied, {}, &error), S_OK)
      << qv::text::Utf16ToUtf8(error.description);
  ASSERT_EQ(copied.vt, VT_BSTR);
  // The method also returns the text it copied, and that text is what the clipboard must hold,
  // compared as UTF-8.
  const std::string expected = qv::text::Utf16ToUtf8(BstrView(copied.bstrVal));

  std::string stream;
  std::size_t size = 0;
  // A result of 0 means success. The read appends, so the stream has to start empty for the
  // comparison to hold.
  EXPECT_EQ(ReadClipboardData(RegisterClipboardFormats().Bug, stream, size), 0u);
  EXPECT_EQ(stream, expected);
  EXPECT_EQ(size, expected.size());
  EXPECT_NE(stream.find("BUG"), std::string::npos);
  // Nothing went under the tests' format.
  std::string other;
  EXPECT_NE(ReadClipboardData(RegisterClipboardFormats().Test, other, size), 0u);
  // The variants own their strings, and clearing them frees the two allocated here; the returned
  // string is freed in the same way.
  for (VARIANT& arg : args) VariantClear(&arg);
  VariantClear(&copied);
}

}  // namespace
}  // namespace qv::ui
