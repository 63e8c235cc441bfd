// Late binding through the generated tables: name lookup, argument
// matching, conversion, defaults, [out] handling and the error paths.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "platform/automation/safearray.h"
#include "platform/com/enum_variant.h"
#include "tests/platform/com/runtime/calc_object.h"
#include "tests/platform/com/support/invoke.h"

namespace qv::com::testing {
namespace {

// Runs each test against a fresh calculator object, calling it through its IDispatch pointer by
// numeric id or by name and checking the HRESULT, the result and what the object recorded on
// entry. Arguments are written in reading order, while a reported argument index counts rgvarg
// backwards, so 0 means the last argument. Most tests go through Call, which passes its inputs on
// to InvokeRaw, and Put builds a property assignment on top of Call. The tables of cases share one
// object per test, so a later row sees whatever state an earlier row left.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CCalc>::CreateInstance(&calc_), S_OK);
    // This is the reference that TearDown gives back. dispatch_ takes none of its own, so it is
    // valid only while calc_ is held.
    calc_->AddRef();
    dispatch_ = static_cast<ICalc*>(calc_);
  }
  void TearDown() override { calc_->Release(); }

  InvokeOutcome Call(DISPID id, WORD flags, const std::vector<Var>& args,
                     const std::vector<std::pair<DISPID, Var>>& named = {}, EXCEPINFO* excep = nullptr) {
    return InvokeRaw(dispatch_, id, flags, args, named, excep);
  }
  // IDispatch wants the assigned value as a named argument with the id DISPID_PROPERTYPUT; the
  // indices stay positional.
  InvokeOutcome Put(DISPID id, const std::vector<Var>& index, const Var& value) {
    return Call(id, DISPATCH_PROPERTYPUT, index, {{DISPID_PROPERTYPUT, value}});
  }

  CComObject<CCalc>* calc_ = nullptr;
  IDispatch* dispatch_ = nullptr;
};

constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

// --- the error paths of Invoke ----------------------------------------------

struct ErrorCase {
  const char* what;
  DISPID id;
  WORD flags;
  // Arguments are built by a function, so each case creates its values, including the object one
  // of them needs, only when it runs.
  std::function<std::vector<Var>()> args;
  // Left empty when the case has no named arguments; the loop then passes an empty list.
  std::function<std::vector<std::pair<DISPID, Var>>()> named;
  HRESULT expected;
  // Without a value, the loop does not check the reported index.
  std::optional<UINT> arg_error;  // rgvarg index of the offending argument
};

TEST_F(DispatchTest, InvokeErrorPaths) {
  // Both targets are static so that the lambdas below, which capture nothing, can take their
  // addresses.
  static LONG long_target = 0;
  static BSTR text_target = nullptr;
  const ErrorCase cases[] = {
      {"unknown dispatch id", 999, kMethod, [] { return std::vector<Var>{}; }, {}, DISP_E_MEMBERNOTFOUND, {}},
      {"no call kind at all", 10, 0, [] { return std::vector<Var>{Var::I4(1), Var::I4(2)}; }, {},
       DISP_E_MEMBERNOTFOUND, {}},
      {"property put on a method", 10, kPut, [] { return std::vector<Var>{Var::I4(1)}; },
       [] { return std::vector<std::pair<DISPID, Var>>{{DISPID_PROPERTYPUT, Var::I4(2)}}; }, DISP_E_MEMBERNOTFOUND,
       {}},
      {"put by value where only put-by-reference exists", 18, kPut, [] { return std::vector<Var>{}; },
       [] { return std::vector<std::pair<DISPID, Var>>{{DISPID_PROPERTYPUT, Var::I4(2)}}; }, DISP_E_MEMBERNOTFOUND,
       {}},
      {"more arguments than parameters", 10, kMethod,
       [] { return std::vector<Var>{Var::I4(1), Var::I4(2), Var::I4(3)}; }, {}, DISP_E_BADPARAMCOUNT, {}},
      {"a required argument left out", 10, kMethod, [] { return std::vector<Var>{Var::I4(1)}; }, {},
       DISP_E_PARAMNOTOPTIONAL, {}},
      {"a required argument passed as missing", 10, kMethod, [] { return std::vector<Var>{Var::I4(1), Var::Missing()}; },
       {}, DISP_E_PARAMNOTOPTIONAL, 0u},
      {"text that is no number, last argument", 10, kMethod,
       [] { return std::vector<Var>{Var::I4(1), Var::Str(u"abc")}; }, {}, DISP_E_TYPEMISMATCH, 0u},
      {"text that is no number, first argument", 10, kMethod,
       [] { return std::vector<Var>{Var::Str(u"abc"), Var::I4(1)}; }, {}, DISP_E_TYPEMISMATCH, 1u},
      {"a number too large for the parameter", 10, kMethod, [] { return std::vector<Var>{Var::I4(1), Var::R8(1e20)}; },
       {}, DISP_E_TYPEMISMATCH, 0u},
      {"a named position beyond the parameters", 10, kMethod, [] { return std::vector<Var>{Var::I4(1)}; },
       [] { return std::vector<std::pair<DISPID, Var>>{{7, Var::I4(2)}}; }, DISP_E_PARAMNOTFOUND, 0u},
      {"a named argument for a parameter given by position", 10, kMethod,
       [] { return std::vector<Var>{Var::I4(1), Var::I4(2)}; },
       [] { return std::vector<std::pair<DISPID, Var>>{{0, Var::I4(3)}}; }, DISP_E_PARAMNOTFOUND, 0u},
      {"a negative named position", 10, kMethod, [] { return std::vector<Var>{Var::I4(1)}; },
       [] { return std::vector<std::pair<DISPID, Var>>{{-5, Var::I4(2)}}; }, DISP_E_PARAMNOTFOUND, 0u},
      {"a property put without the value named as such", 1, kPut, [] { return std::vector<Var>{Var::Str(u"n")}; }, {},
       DISP_E_PARAMNOTFOUND, {}},
      {"an [out] argument by reference to another type", 13, kMethod,
       [] {
         // The wrong reference is the third of four arguments, so its rgvarg index is 4 - 1 - 2 =
         // 1.
         return std::vector<Var>{Var::I4(7), Var::I4(2), Var::ByRef(VT_BSTR, &text_target),
                                 Var::ByRef(VT_I4, &long_target)};
       },
       {}, DISP_E_TYPEMISMATCH, 1u},
      {"a by-reference number with no target", 10, kMethod,
       [] { return std::vector<Var>{Var::ByRef(VT_I4, nullptr), Var::I4(1)}; }, {}, DISP_E_TYPEMISMATCH, 1u},
      {"a by-reference VARIANT with no target", 17, kMethod,
       [] { return std::vector<Var>{Var::ByRef(VT_VARIANT, nullptr)}; }, {}, DISP_E_TYPEMISMATCH, 0u},
      {"an [out] argument by reference with no target", 13, kMethod,
       [] {
         return std::vector<Var>{Var::I4(7), Var::I4(2), Var::ByRef(VT_I4, &long_target), Var::ByRef(VT_I4, nullptr)};
       },
       {}, DISP_E_TYPEMISMATCH, 0u},
      {"an object without the interface the parameter names", 22, kMethod,
       [] {
         // An error information object stands in for an object that cannot supply the ICalcBase
         // that Describe asks for.
         IUnknown* stream = nullptr;
         CreateErrorInfo(reinterpret_cast<ICreateErrorInfo**>(&stream));
         std::vector<Var> args{Var::Unknown(stream)};
         // This gives back the reference from creation. The object is used only after the lambda
         // returns, so the Var in args has to keep it alive.
         stream->Release();
         return args;
       },
       {}, DISP_E_TYPEMISMATCH, 0u},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    const InvokeOutcome out =
        Call(c.id, c.flags, c.args(), c.named ? c.named() : std::vector<std::pair<DISPID, Var>>{});
    EXPECT_EQ(out.hr, c.expected);
    if (c.arg_error) {
      EXPECT_EQ(out.arg_error, *c.arg_error);
    }
  }
}

TEST_F(DispatchTest, RejectsAReservedInterfaceIdentifier) {
  // The reserved identifier must be IID_NULL. Id and arguments are valid for Add, so the
  // identifier alone can cause the failure.
  const InvokeOutcome out = InvokeRaw(dispatch_, 10, kMethod, {Var::I4(1), Var::I4(2)}, {}, nullptr, IID_ICalc);
  EXPECT_EQ(out.hr, DISP_E_UNKNOWNINTERFACE);
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Add")};
  EXPECT_EQ(dispatch_->GetIDsOfNames(IID_ICalc, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

// --- error information --------------------------------------------------------

struct ExceptionCase {
  const char* what;
  // Copied into the object's announce_errors_for before the call; null announces nothing.
  const IID* announced_for;
  bool with_excepinfo;
  HRESULT expected;
  // True when the error object is still there for GetErrorInfo after the call, because Invoke did
  // not move it into an EXCEPINFO.
  bool info_left_on_thread;
};

// Two conditions must both hold for DISP_E_EXCEPTION: the object announces error information for
// ICalc or its base, and the caller supplies an EXCEPINFO. Otherwise the member's own code comes
// back and the error object stays on the thread.
TEST_F(DispatchTest, MemberFailureBecomesAnExceptionOnlyWhenAnnounced) {
  const HRESULT failure = E_ACCESSDENIED;
  const ExceptionCase cases[] = {
      {"announced for the interface", &IID_ICalc, true, DISP_E_EXCEPTION, false},
      {"announced for the face the interface derives from", &IID_ICalcBase, true, DISP_E_EXCEPTION, false},
      {"announced, but the caller gives no EXCEPINFO", &IID_ICalc, false, failure, true},
      {"not announced at all", nullptr, true, failure, true},
      {"announced for another interface", &IID_IDispatch, true, failure, true},
  };
  for (const ExceptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    calc_->announce_errors_for = c.announced_for;
    EXCEPINFO excep;
    // Zeroing matters in every row: the strings are freed below even when the call never received
    // or filled the structure, and the failure branch expects a null description.
    std::memset(&excep, 0, sizeof excep);
    const InvokeOutcome out = Call(15, kMethod, {Var::I4(failure)}, {}, c.with_excepinfo ? &excep : nullptr);
    EXPECT_EQ(out.hr, c.expected);
    if (c.expected == DISP_E_EXCEPTION) {
      EXPECT_EQ(excep.scode, failure);
      EXPECT_EQ(excep.wCode, 0);
      EXPECT_EQ(BstrView(excep.bstrSource), u"Calc");
      EXPECT_EQ(BstrView(excep.bstrDescription), u"it failed");
      EXPECT_EQ(BstrView(excep.bstrHelpFile), u"calc.hlp");
      EXPECT_EQ(excep.dwHelpContext, 7u);
    } else {
      EXPECT_EQ(excep.bstrDescription, nullptr);
    }
    // Strings in a filled EXCEPINFO belong to the caller. SysFreeString accepts null, so rows
    // without an exception need no special path.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    IErrorInfo* left = nullptr;
    // GetErrorInfo also takes the error object off the thread, so one row's leftover cannot be
    // mistaken for the next row's.
    EXPECT_EQ(GetErrorInfo(0, &left) == S_OK, c.info_left_on_thread);
    if (left) left->Release();
  }
}

TEST_F(DispatchTest, ArgumentErrorsNeverBecomeExceptions) {
  EXCEPINFO excep;
  std::memset(&excep, 0, sizeof excep);
  // The object announces errors for ICalc by default and an EXCEPINFO is given, so only the kind
  // of failure keeps this from being an exception: the text cannot become a LONG, and scode keeps
  // its zero.
  const InvokeOutcome out = Call(10, kMethod, {Var::Str(u"abc"), Var::I4(1)}, {}, &excep);
  EXPECT_EQ(out.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(excep.scode, 0);
}

// --- successful calls -----------------------------------------------------------

TEST_F(DispatchTest, PositionalArgumentsAreConvertedAndDereferenced) {
  LONG two = 2;
  Var three = Var::I4(3);
  // In the last row 3.75 is rounded to 4, giving 2 + 4 = 6; cutting it off to 3 would give 5.
  const struct {
    const char* what;
    std::vector<Var> args;
    LONG expected;
  } cases[] = {
      {"plain", {Var::I4(2), Var::I4(3)}, 5},
      {"by reference", {Var::ByRef(VT_I4, &two), Var::ByRef(VT_VARIANT, &three.get())}, 5},
      {"converted from text and a real", {Var::Str(u"2"), Var::R8(3.75)}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const InvokeOutcome out = Call(10, kMethod, c.args);
    ASSERT_EQ(out.hr, S_OK);
    ASSERT_EQ(out.result.vt(), VT_I4);
    EXPECT_EQ(out.result.get().lVal, c.expected);
  }
}

// Arguments already of their parameter's type reach the member as they
// are; the caller's values stay the caller's, whatever the member returns.
TEST_F(DispatchTest, ArgumentsOfTheirOwnTypeStayTheCallers) {
  const std::vector<Var> args = {Var::R8(1.5), Var::I4(4), Var::Str(u"label")};
  // The second round reuses the same values, so a call that freed or changed the label would show
  // up here. Each round computes 1.5 * 4 = 6.
  for (int round = 0; round < 2; ++round) {
    const InvokeOutcome out = Call(11, kMethod, args);
    ASSERT_EQ(out.hr, S_OK);
    ASSERT_EQ(out.result.vt(), VT_BSTR);
    EXPECT_EQ(BstrView(out.result.get().bstrVal), u"label:6");
  }
  EXPECT_EQ(calc_->last_factor, 4);
  EXPECT_EQ(BstrView(args[2].get().bstrVal), u"label");
  // No EXCEPINFO is passed here, so the member's code arrives unchanged instead of as
  // DISP_E_EXCEPTION.
  EXPECT_EQ(Call(15, kMethod, {Var::I4(static_cast<LONG>(E_ACCESSDENIED))}).hr, E_ACCESSDENIED)
      << "a failing member still reports its own failure";
}

// Dispatch ids far from the small ones, and ids nobody declared.
TEST_F(DispatchTest, DispatchIdsOfAnySizeFindTheirMember) {
  const InvokeOutcome far = Call(0xFFFF, kMethod, {});
  ASSERT_EQ(far.hr, S_OK);
  EXPECT_EQ(far.result.get().lVal, 0xFFFF);
  // 0xFFFE and 0x10000 are the direct neighbours of the declared id 0xFFFF, so a lookup that lands
  // near the right entry without comparing the id exactly would be caught.
  for (DISPID id : {0xFFFE, 0x10000, 4095, 4096, -17, 23}) {
    EXPECT_EQ(Call(id, kMethod, {}).hr, DISP_E_MEMBERNOTFOUND) << id;
  }
}

TEST_F(DispatchTest, NamedArgumentsAreReordered) {
  LONG quotient = 0, remainder = 0;
  // Named ids are zero-based parameter positions, given here as 3, 1, 2, 0. Reordered they make
  // Divide(7, 3), which yields 2 remainder 1; with the operands swapped it would be 0 remainder 3.
  const InvokeOutcome out = Call(13, kMethod, {},
                                 {{3, Var::ByRef(VT_I4, &remainder)},
                                  {1, Var::I4(3)},
                                  {2, Var::ByRef(VT_I4, &quotient)},
                                  {0, Var::I4(7)}});
  ASSERT_EQ(out.hr, S_OK);
  EXPECT_EQ(quotient, 2);
  EXPECT_EQ(remainder, 1);
}

TEST_F(DispatchTest, OptionalArgumentsTakeTheirDefaults) {
  // The defaults are factor 2 and label x, so a value of 1.5 gives x:3. A factor of 4 gives x:6.
  // The third row names position 2, which leaves a gap at position 1 that must be filled with the
  // default.
  const struct {
    const char* what;
    std::vector<Var> args;
    std::vector<std::pair<DISPID, Var>> named;
    std::u16string_view expected;
    LONG factor;
  } cases[] = {
      {"both left out", {Var::R8(1.5)}, {}, u"x:3", 2},
      {"the first given", {Var::R8(1.5), Var::I4(4)}, {}, u"x:6", 4},
      {"the second named, the first defaulted", {Var::R8(1.5)}, {{2, Var::Str(u"y")}}, u"y:3", 2},
      {"the first passed as missing", {Var::R8(1.5), Var::Missing(), Var::Str(u"z")}, {}, u"z:3", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const InvokeOutcome out = Call(11, kMethod, c.args, c.named);
    ASSERT_EQ(out.hr, S_OK);
    EXPECT_EQ(out.result.text(), c.expected);
    // Checks the factor as the member received it, not only the text computed from it.
    EXPECT_EQ(calc_->last_factor, c.factor);
  }
}

TEST_F(DispatchTest, OptionalVariantWithoutDefaultSeesTheMissingMarker) {
  // With no default to substitute, leaving the argument out must look the same to the member as
  // passing the missing marker explicitly.
  EXPECT_EQ(Call(17, kMethod, {}).result.get().boolVal, VARIANT_TRUE);
  EXPECT_EQ(Call(17, kMethod, {Var::Missing()}).result.get().boolVal, VARIANT_TRUE);
  EXPECT_EQ(Call(17, kMethod, {Var::I4(5)}).result.get().boolVal, VARIANT_FALSE);
}

TEST_F(DispatchTest, EnumParametersAndDefaults) {
  EXPECT_EQ(Call(19, kMethod, {Var::R8(2.6)}).result.get().lVal, 3);                   // Rounding_Half
  // 2.6 becomes 3 when rounded to nearest and 2 when rounded down, so the two results tell which
  // mode reached the member.
  EXPECT_EQ(Call(19, kMethod, {Var::R8(2.6), Var::I4(Rounding_Down)}).result.get().lVal, 2);
  // Starts at neither 0 nor the value expected back, so both the zeroing and the write-back can be
  // seen.
  LONG mode = 5;
  ASSERT_EQ(Call(20, kMethod, {Var::ByRef(VT_I4, &mode)}).hr, S_OK);
  EXPECT_EQ(calc_->mode_on_entry, 0);  // the [out] was zeroed before the call
  EXPECT_EQ(mode, Rounding_Up);
}

TEST_F(DispatchTest, ParameterisedPropertyGetAndPut) {
  ASSERT_EQ(Put(12, {Var::I4(1), Var::I4(2)}, Var::Str(u"v")).hr, S_OK);
  const InvokeOutcome got = Call(12, kGet, {Var::I4(1), Var::I4(2)});
  ASSERT_EQ(got.hr, S_OK);
  EXPECT_EQ(got.result.text(), u"v");
  // This cell was not written in the test, so it reads as an empty VARIANT and shows that the put
  // touched only its own cell.
  EXPECT_EQ(Call(12, kGet, {Var::I4(0), Var::I4(0)}).result.vt(), VT_EMPTY);
  // The cells form a 3 by 3 grid with indices 0 to 2, so row 5 is out of range.
  EXPECT_EQ(Call(12, kGet, {Var::I4(5), Var::I4(0)}).hr, DISP_E_BADINDEX);
}

TEST_F(DispatchTest, MethodsAndGettersAnswerEitherCallKind) {
  const InvokeOutcome name = Call(1, kMethod, {});
  ASSERT_EQ(name.hr, S_OK);
  EXPECT_EQ(name.result.text(), u"calc");
  EXPECT_EQ(Call(10, kGet, {Var::I4(1), Var::I4(1)}).result.get().lVal, 2);
  // Callers that cannot tell a method from a property read set both flags; the call must still
  // find the one member.
  EXPECT_EQ(Call(10, kMethod | kGet, {Var::I4(1), Var::I4(1)}).result.get().lVal, 2);
}

TEST_F(DispatchTest, PutReachesTheInheritedSetter) {
  ASSERT_EQ(Put(1, {}, Var::Str(u"renamed")).hr, S_OK);
  EXPECT_EQ(Call(1, kGet, {}).result.text(), u"renamed");
}

TEST_F(DispatchTest, OutArgumentsAreZeroedAndWrittenBack) {
  LONG quotient = 77;
  // Starts as text to show that a by-reference VARIANT takes on the type of the value written
  // back, VT_I4 here.
  Var remainder = Var::Str(u"old");
  const InvokeOutcome out =
      Call(13, kMethod, {Var::I4(7), Var::I4(2), Var::ByRef(VT_I4, &quotient), Var::ByRef(VT_VARIANT, &remainder.get())});
  ASSERT_EQ(out.hr, S_OK);
  // The field starts at -1 and the caller's variable at 77, so a 0 can only mean that the member
  // was handed zeroed storage.
  EXPECT_EQ(calc_->quotient_on_entry, 0);
  EXPECT_EQ(quotient, 3);
  ASSERT_EQ(remainder.vt(), VT_I4);
  EXPECT_EQ(remainder.get().lVal, 1);
}

TEST_F(DispatchTest, OutArgumentsPassedByValueAreDropped) {
  // There is nowhere to write the two results, yet the call has to succeed.
  EXPECT_EQ(Call(13, kMethod, {Var::I4(7), Var::I4(2), Var::I4(0), Var::I4(0)}).hr, S_OK);
}

TEST_F(DispatchTest, AFailedMemberWritesNothingBack) {
  LONG quotient = 5;
  LONG remainder = 6;
  // Dividing by zero fails after the [out] values were prepared. That 5 and 6 survive shows the
  // zeroing must not be left visible in the caller's variables on failure.
  const InvokeOutcome out =
      Call(13, kMethod, {Var::I4(1), Var::I4(0), Var::ByRef(VT_I4, &quotient), Var::ByRef(VT_I4, &remainder)});
  EXPECT_EQ(out.hr, DISP_E_DIVBYZERO);
  EXPECT_EQ(quotient, 5);
  EXPECT_EQ(remainder, 6);
}

// Whatever a failing member left in its result is released, and the
// caller gets nothing.
TEST_F(DispatchTest, AFailedMemberLeavesNothingInTheResult) {
  const struct {
    const char* what;
    LONG kind;
  } cases[] = {{"a number", 0}, {"a text", 1}, {"an object", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calc_->AddRef();
    // Release returns the remaining count, so the AddRef and Release pair reads the count without
    // changing it. For kind 2, an unreleased result would leave the count one higher after the
    // call.
    const ULONG before = calc_->Release();
    const InvokeOutcome out = Call(30, kMethod, {Var::I4(c.kind)});
    EXPECT_EQ(out.hr, E_FAIL);
    EXPECT_EQ(out.result.vt(), VT_EMPTY);
    calc_->AddRef();
    EXPECT_EQ(calc_->Release(), before) << "the object it left is released";
  }
}

TEST_F(DispatchTest, InOutArgumentsGoBothWays) {
  BSTR first = AllocBstr(u"a");
  Var second = Var::I4(12);
  // Swap takes a BSTR and a VARIANT, so 12 must come back as text in the first, while the second
  // changes from a number to text.
  ASSERT_EQ(Call(14, kMethod, {Var::ByRef(VT_BSTR, &first), Var::ByRef(VT_VARIANT, &second.get())}).hr, S_OK);
  EXPECT_EQ(BstrView(first), u"12");
  EXPECT_EQ(second.text(), u"a");
  // The call replaced the string in first, and the one now there is the caller's to free.
  SysFreeString(first);

  // A typed parameter reached through a by-reference VARIANT.
  Var text = Var::Str(u"b");
  Var number = Var::I4(3);
  ASSERT_EQ(Call(14, kMethod, {Var::ByRef(VT_VARIANT, &text.get()), Var::ByRef(VT_VARIANT, &number.get())}).hr, S_OK);
  EXPECT_EQ(text.text(), u"3");
  EXPECT_EQ(number.text(), u"b");
}

TEST_F(DispatchTest, SuccessCodesPassThrough) {
  const InvokeOutcome out = Call(16, kMethod, {});
  // S_FALSE is a success code: it must not be flattened to S_OK, and the result must still be
  // delivered with it.
  EXPECT_EQ(out.hr, S_FALSE);
  EXPECT_EQ(out.result.get().boolVal, VARIANT_TRUE);
}

TEST_F(DispatchTest, DefaultMemberAndNewEnum) {
  EXPECT_EQ(Call(DISPID_VALUE, kGet, {}).result.text(), u"calc");
  // The default member takes an optional index. Without one it answers the name; with one it
  // answers an item counted from 1, so 2 picks 20 out of 10, 20, 30.
  EXPECT_EQ(Call(DISPID_VALUE, kGet, {Var::I4(2)}).result.get().lVal, 20);

  const InvokeOutcome e = Call(DISPID_NEWENUM, kGet, {});
  ASSERT_EQ(e.hr, S_OK);
  ASSERT_EQ(e.result.vt(), VT_UNKNOWN);
  IEnumVARIANT* items = nullptr;
  ASSERT_EQ(e.result.get().punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  VARIANT got[4];
  ULONG fetched = 0;
  // Asking for four of three items gives S_FALSE with a count of 3, so only got[0] to got[2] may
  // be read.
  EXPECT_EQ(items->Next(4, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 3u);
  EXPECT_EQ(got[2].lVal, 30);
  items->Release();
}

TEST_F(DispatchTest, ObjectArgumentsAreAskedForTheirInterface) {
  CComObject<CCalc>* other = nullptr;
  ASSERT_EQ(CComObject<CCalc>::CreateInstance(&other), S_OK);
  other->AddRef();
  BSTR name = AllocBstr(u"other");
  other->put_Name(name);
  SysFreeString(name);
  // Describe's parameter is an ICalcBase, but the argument arrives as an IDispatch, so Invoke has
  // to query it for the interface.
  EXPECT_EQ(Call(22, kMethod, {Var::Dispatch(static_cast<ICalc*>(other))}).result.text(), u"other");
  // A null object is a legal argument and is passed on as null, not refused as a type mismatch.
  EXPECT_EQ(Call(22, kMethod, {Var::Dispatch(nullptr)}).result.text(), u"nothing");

  // Assignment by reference also names its value DISPID_PROPERTYPUT; only the call flag differs.
  ASSERT_EQ(Call(18, DISPATCH_PROPERTYPUTREF, {}, {{DISPID_PROPERTYPUT, Var::Dispatch(static_cast<ICalc*>(other))}}).hr,
            S_OK);
  const InvokeOutcome target = Call(18, kGet, {});
  ASSERT_EQ(target.result.vt(), VT_DISPATCH);
  EXPECT_EQ(target.result.get().pdispVal, static_cast<IDispatch*>(static_cast<ICalc*>(other)));
  other->Release();
}

TEST_F(DispatchTest, ArraysPassThrough) {
  SAFEARRAY* values = SafeArrayCreateVector(VT_I4, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    LONG v = i + 1;
    SafeArrayPutElement(values, &i, &v);
  }
  EXPECT_EQ(Call(21, kMethod, {Var::Array(VT_I4, values)}).result.get().lVal, 6);
}

// --- names ------------------------------------------------------------------------

TEST_F(DispatchTest, NamesResolveWithoutRegardToCase) {
  // The first name is the member and the others are its parameters, which resolve to their
  // positions. A failed lookup still fills every entry: an unknown parameter gets DISPID_UNKNOWN
  // while its neighbours resolve, but an unknown member leaves its parameters unresolved too.
  const struct {
    std::vector<std::u16string> names;
    HRESULT expected;
    std::vector<DISPID> ids;
  } cases[] = {
      {{u"aDD"}, S_OK, {10}},
      {{u"name"}, S_OK, {1}},  // inherited from ICalcBase
      {{u"_newenum"}, S_OK, {DISPID_NEWENUM}},
      {{u"Divide", u"B", u"a", u"REMAINDER"}, S_OK, {13, 1, 0, 3}},
      {{u"Cell", u"column"}, S_OK, {12, 1}},
      {{u"Nope", u"a"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
      {{u"Divide", u"zz", u"a"}, DISP_E_UNKNOWNNAME, {13, DISPID_UNKNOWN, 0}},
      {{u"Add", u"sum"}, DISP_E_UNKNOWNNAME, {10, DISPID_UNKNOWN}},  // a [retval] cannot be named
  };
  for (const auto& c : cases) {
    std::vector<LPOLESTR> names;
    for (const auto& n : c.names) names.push_back(const_cast<LPOLESTR>(n.c_str()));
    // The filler is no expected id, so an entry the call failed to write would break the
    // comparison.
    std::vector<DISPID> ids(names.size(), 12345);
    EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()), 0, ids.data()),
              c.expected);
    EXPECT_EQ(ids, c.ids);
  }
}

// --- type information -------------------------------------------------------------

TEST_F(DispatchTest, TypeInformationDescribesTheFlattenedInterface) {
  UINT count = 0;
  ASSERT_EQ(dispatch_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(dispatch_->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  ASSERT_EQ(dispatch_->GetTypeInfo(0, 0, &info), S_OK);

  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_ICalc);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  // Three base functions and 18 of ICalc's own: a getter and a setter count separately, although
  // they share a dispatch id.
  EXPECT_EQ(attr->cFuncs, 3 + 18);
  info->ReleaseTypeAttr(attr);

  // Base members come first: index 3 is ICalc's first member, Add; 4 is Scale.
  FUNCDESC* f = nullptr;
  ASSERT_EQ(info->GetFuncDesc(4, &f), S_OK);
  EXPECT_EQ(f->memid, 11);
  EXPECT_EQ(f->invkind, INVOKE_FUNC);
  // The [retval] is not counted as a parameter; its type appears as the function's return type,
  // BSTR.
  EXPECT_EQ(f->cParams, 3);
  EXPECT_EQ(f->cParamsOpt, 2);
  EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_BSTR);
  EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_R8);
  ASSERT_NE(f->lprgelemdescParam[2].paramdesc.pparamdescex, nullptr);
  EXPECT_EQ(BstrView(f->lprgelemdescParam[2].paramdesc.pparamdescex->varDefaultValue.bstrVal), u"x");
  info->ReleaseFuncDesc(f);
  // With 21 functions the last valid index is 20.
  EXPECT_EQ(info->GetFuncDesc(21, &f), TYPE_E_ELEMENTNOTFOUND);

  BSTR names[5] = {};
  UINT got = 0;
  ASSERT_EQ(info->GetNames(13, names, 5, &got), S_OK);
  // The member's name comes first, followed by its four parameters.
  ASSERT_EQ(got, 5u);
  EXPECT_EQ(BstrView(names[0]), u"Divide");
  EXPECT_EQ(BstrView(names[4]), u"remainder");
  for (BSTR b : names) SysFreeString(b);

  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(info->GetDocumentation(1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(BstrView(name), u"Name");
  EXPECT_EQ(BstrView(doc), u"The calculator's name");
  SysFreeString(name);
  SysFreeString(doc);
  // MEMBERID_NIL asks about the interface itself instead of one of its members.
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(BstrView(name), u"ICalc");
  SysFreeString(name);

  // Invoke through the type information reaches the same member.
  Var a = Var::I4(4), b = Var::I4(5);
  // Raw DISPPARAMS hold the arguments last to first, so b precedes a.
  VARIANT args[] = {b.get(), a.get()};
  DISPPARAMS params{args, nullptr, 2, 0};
  Var result;
  ASSERT_EQ(info->Invoke(static_cast<ICalc*>(calc_), 10, kMethod, &params, result.out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(result.get().lVal, 9);
  info->Release();
}

}  // namespace
}  // namespace qv::com::testing
