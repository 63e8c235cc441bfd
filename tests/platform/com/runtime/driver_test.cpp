// The client-side dispatch driver: calls by name with positional and named
// arguments, properties, and what a failure reports.
#include <gtest/gtest.h>

#include "platform/com/dispatch_driver.h"
#include "tests/platform/com/runtime/calc_object.h"
#include "tests/platform/com/support/variants.h"

namespace qv::com::testing {
namespace {

// Drives the calculator object through the helper functions a client would use, which look a
// member up by name and then invoke it. Each test gets a new object, held by one reference, and
// object_ borrows that reference. Successful calls are checked by their results, failures both by
// the returned HRESULT and by the DispatchError filled along the way.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CCalc>::CreateInstance(&calc_), S_OK);
    calc_->AddRef();
    object_ = static_cast<ICalc*>(calc_);
  }
  void TearDown() override { calc_->Release(); }
  CComObject<CCalc>* calc_ = nullptr;
  IDispatch* object_ = nullptr;
};

TEST_F(DriverTest, CallsByName) {
  Var result;
  // Positional arguments are given in reading order. Copying the VARIANTs out of temporary Vars
  // works because numbers own no storage.
  const VARIANT add_args[] = {Var::I4(2).get(), Var::I4(40).get()};
  ASSERT_EQ(CallMethod(object_, u"add", add_args, result.out()), S_OK);
  EXPECT_EQ(result.get().lVal, 42);

  // Needs a named Var: the VARIANT taken from it only borrows the string, which must live until
  // the call is over.
  const Var label = Var::Str(u"n");
  const VARIANT scale_args[] = {Var::R8(2).get()};
  const NamedArgument named[] = {{u"Label", label.get()}};
  // The factor is left out and takes its default of 2, so 2 * 2 gives n:4.
  ASSERT_EQ(CallMethod(object_, u"Scale", scale_args, result.out(), named), S_OK);
  EXPECT_EQ(result.text(), u"n:4");

  DISPID id = 0;
  EXPECT_EQ(GetDispId(object_, u"CELL", &id), S_OK);
  EXPECT_EQ(id, 12);
}

TEST_F(DriverTest, PropertiesWithAndWithoutIndex) {
  const Var name = Var::Str(u"driven");
  ASSERT_EQ(PutProperty(object_, u"Name", name.get()), S_OK);
  Var result;
  ASSERT_EQ(GetProperty(object_, u"name", result.out()), S_OK);
  EXPECT_EQ(result.text(), u"driven");

  const VARIANT index[] = {Var::I4(2).get(), Var::I4(1).get()};
  const Var cell = Var::R8(1.5);
  ASSERT_EQ(PutProperty(object_, u"Cell", cell.get(), index), S_OK);
  ASSERT_EQ(GetProperty(object_, u"Cell", result.out(), index), S_OK);
  EXPECT_EQ(result.get().dblVal, 1.5);

  // The object becomes its own target, so the getter must return the very same pointer.
  const Var target = Var::Dispatch(object_);
  ASSERT_EQ(PutPropertyRef(object_, u"Target", target.get()), S_OK);
  ASSERT_EQ(GetProperty(object_, u"Target", result.out()), S_OK);
  EXPECT_EQ(result.get().pdispVal, object_);
  PutPropertyRef(object_, u"Target", Var::Dispatch(nullptr).get());  // no cycle left behind
}

TEST_F(DriverTest, FailuresAreReported) {
  DispatchError error;
  Var result;
  EXPECT_EQ(CallMethod(object_, u"Nope", {}, result.out(), {}, &error), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(error.scode, DISP_E_UNKNOWNNAME);

  const Var text = Var::Str(u"x");
  const VARIANT bad[] = {Var::I4(1).get(), text.get()};
  EXPECT_EQ(CallMethod(object_, u"Add", bad, result.out(), {}, &error), DISP_E_TYPEMISMATCH);
  // The text is the last argument, hence rgvarg index 0.
  EXPECT_EQ(error.arg_error, 0u);

  const VARIANT code[] = {Var::I4(E_ACCESSDENIED).get()};
  EXPECT_EQ(CallMethod(object_, u"Fail", code, nullptr, {}, &error), DISP_E_EXCEPTION);
  // The returned code only says that an exception occurred; the member's own failure code is in
  // scode.
  EXPECT_EQ(error.scode, E_ACCESSDENIED);
  EXPECT_EQ(error.source, u"Calc");
  EXPECT_EQ(error.description, u"it failed");
  EXPECT_EQ(error.help_file, u"calc.hlp");
  EXPECT_EQ(error.help_context, 7u);
}

TEST_F(DriverTest, FailuresBeforeTheCallAreReportedToo) {
  const struct {
    const char* what;
    IDispatch* object;
    WORD flags;
    HRESULT expected;
  } cases[] = {
      {"no object", nullptr, DISPATCH_METHOD, E_POINTER},
      {"a property put without its value", object_, DISPATCH_PROPERTYPUT, DISP_E_PARAMNOTOPTIONAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DispatchError error;
    // Preset to success, so the failure code checked below must have been written by the call.
    error.scode = S_OK;
    EXPECT_EQ(InvokeByName(c.object, u"Name", c.flags, {}, {}, nullptr, &error), c.expected);
    EXPECT_EQ(error.scode, c.expected);
  }
}

}  // namespace
}  // namespace qv::com::testing
