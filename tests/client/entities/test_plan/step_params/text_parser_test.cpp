// The text parser object: its construction defaults, the members over the
// parser (by name and by position in name order), the check of values,
// Initialize and the evaluation of its text, early- and late-bound.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "client/entities/test_plan/step_params/text_parser.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"

namespace {

using qv::testing::Arg;
using qv::testing::NumberArg;
using qv::testing::TakeThreadErrorDescription;

// Exercises one text parser through its automation interface. The usual path is to put a text,
// which finds the parameters between the markers, then give them values by name or position, and
// finally evaluate, which writes the values into the text. The fixture makes a new parser for each
// test and frees the key VARIANTs at the end. Initialize changes the markers for texts put after
// it, so the tests call it first. Refusals are checked by result code and, for values, by the
// thread's error description.
constexpr std::u16string_view kBadCharacters =
    u"Parameter name or value cannot contain any of the following characters: <<< >>> ~ ? ' < > ";

// The caller owns the string; wrapping the result in Hold leaves the freeing to the fixture.
VARIANT Name(const char16_t* name) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = qv::AllocBstr(name);
  return v;
}

// The automation form of an optional argument left out by the caller: an error VARIANT with this
// code, not an empty one.
VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

class TextParser : public ::testing::Test {
 protected:
  TextParser() {
    CComPtr<IDispatch> made;
    EXPECT_EQ(qv::test_plan::CreateTextParser(&made), S_OK);
    // The creator hands out the plain dispatch interface. The queried pointer holds its own
    // reference, so the object stays alive when made goes out of scope.
    made->QueryInterface(IID_ITextParser, reinterpret_cast<void**>(&parser_));
  }
  ~TextParser() override {
    for (VARIANT& v : held_) VariantClear(&v);
  }
  // A VARIANT freed with the fixture.
  const VARIANT& Hold(VARIANT v) { return held_.emplace_back(v); }

  void SetText(std::u16string_view text) { ASSERT_EQ(parser_->put_Text(Arg(text)), S_OK); }
  std::u16string GetText() {
    Arg text;
    EXPECT_EQ(parser_->get_Text(text.Out()), S_OK);
    return text.Str();
  }
  std::u16string Value(const VARIANT& key, HRESULT expected = S_OK) {
    Arg value;
    EXPECT_EQ(parser_->get_ParamValue(key, value.Out()), expected);
    return value.Str();
  }
  std::u16string TypeOf(const VARIANT& key) {
    Arg type;
    EXPECT_EQ(parser_->get_ParamType(key, type.Out()), S_OK);
    return type.Str();
  }
  std::u16string NameAt(LONG position, HRESULT expected = S_OK) {
    Arg name;
    EXPECT_EQ(parser_->get_ParamName(position, name.Out()), expected);
    return name.Str();
  }
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(parser_->get_Count(&count), S_OK);
    return count;
  }

  CComPtr<ITextParser> parser_;
  // Tests keep references from Hold while adding more keys. A deque leaves them valid on growth,
  // where a vector could move its elements.
  std::deque<VARIANT> held_;
};

TEST_F(TextParser, NewParserReadsPlainAndHtmlTexts) {
  // In a marker the type stands before the question mark and the name after it. City has no type
  // and gets the default.
  SetText(u"Enter <<<Text?Address>>> and <<<City>>>");
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(TypeOf(Hold(Name(u"Address"))), u"Text");
  EXPECT_EQ(TypeOf(Hold(Name(u"city"))), u"Text") << "the default type";
  SetText(u"<html>&lt;&lt;&lt;Zip&gt;&gt;&gt; <<<City>>></html>");
  // In an HTML text just the encoded markers count: the encoded Zip is found and the plain City is
  // not, hence one parameter.
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(NameAt(0), u"zip");
}

TEST_F(TextParser, EvaluatesItsText) {
  SetText(u"Go to <<<url>>> now");
  ASSERT_EQ(parser_->put_ParamValue(Hold(Name(u"url")), Arg(u"x")), S_OK);
  EXPECT_EQ(parser_->EvaluateText(), S_OK);
  EXPECT_EQ(GetText(), u"Go to <x> now") << "the outer brackets of the markers stay";

  SetText(u"<<<a>>> and <<<B>>>");
  ASSERT_EQ(parser_->put_ParamValue(Hold(Name(u"a")), Arg(u"1")), S_OK);
  // S_FALSE says that a parameter was left without a value. The text is still changed: a is
  // replaced, and the marker of B stays as written, capitals included.
  EXPECT_EQ(parser_->EvaluateText(), S_FALSE);
  EXPECT_EQ(GetText(), u"<1> and <<<B>>>");
}

TEST_F(TextParser, PositionsCountInNameOrder) {
  SetText(u"<<<c>>> <<<A>>> <<<b>>>");
  EXPECT_EQ(NameAt(0), u"a");
  EXPECT_EQ(NameAt(1), u"b");
  EXPECT_EQ(NameAt(2), u"c");
  EXPECT_EQ(NameAt(3, E_INVALIDARG), u"");
  EXPECT_EQ(NameAt(-1, E_INVALIDARG), u"");
  ASSERT_EQ(parser_->put_ParamValue(Hold(NumberArg(0)), Arg(u"first")), S_OK);
  ASSERT_EQ(parser_->put_ParamValue(Hold(NumberArg(2)), Arg(u"third")), S_OK);
  // A name used as a key is trimmed and compared without case, so this finds a.
  EXPECT_EQ(Value(Hold(Name(u" A "))), u"first");
  // A number as a key counts from 0 and is raised to 0 when below it, so -3 gives a. get_ParamName
  // is stricter and refuses -1. Past the end, at 3, both refuse.
  EXPECT_EQ(Value(Hold(NumberArg(-3))), u"first") << "below 1 is the first";
  EXPECT_EQ(Value(Hold(Name(u"c"))), u"third");
  EXPECT_EQ(Value(Hold(NumberArg(3)), E_INVALIDARG), u"");
  EXPECT_EQ(Value(Hold(Name(u"d")), E_INVALIDARG), u"");
  EXPECT_EQ(Value(Hold(Missing()), E_INVALIDARG), u"");
  // An object is refused as a key, never asked for its value.
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = parser_.get();
  // The fixture's VariantClear releases this pointer, so the VARIANT needs a reference of its own
  // beside the one in parser_.
  object.pdispVal->AddRef();
  EXPECT_EQ(Value(Hold(object), E_INVALIDARG), u"");
  // A new text makes the positions anew.
  SetText(u"<<<z>>> <<<y>>>");
  EXPECT_EQ(NameAt(0), u"y");
}

TEST_F(TextParser, ChecksValues) {
  SetText(u"<<<p>>>");
  const VARIANT& p = Hold(Name(u"p"));
  // The longest accepted value: 250 characters pass and the 251 of the first refused case do not.
  // That case has no forbidden character, so its message can only come from the length.
  const std::u16string limit(250, u'v');
  EXPECT_EQ(parser_->put_ParamValue(p, Arg(limit)), S_OK);
  const struct {
    std::u16string value;
    std::u16string_view message;
  } refused[] = {
      {limit + u"v", u"Parameter length is too long."},
      {u"it's", kBadCharacters},
      {u"a~b", kBadCharacters},
      {u"a?b", kBadCharacters},
      {u"a<b", kBadCharacters},
      {u"a>b", kBadCharacters},
      {u"&lt;&lt;&lt;", kBadCharacters},
      {u"x&gt;&gt;&gt;", kBadCharacters},
  };
  for (const auto& c : refused) {
    // The failure note gives the length of the value, since a UTF-16 string cannot be written to
    // the stream directly.
    EXPECT_EQ(parser_->put_ParamValue(p, Arg(c.value)), E_INVALIDARG) << qv::test_plan::TrimSpace(c.value).size();
    EXPECT_EQ(TakeThreadErrorDescription(), c.message);
  }
  EXPECT_EQ(Value(p), limit) << "a refused value changes nothing";
}

TEST_F(TextParser, TypesOfParameters) {
  SetText(u"<<<[current day]>>> <<<none>>> <<<set>>>");
  ASSERT_EQ(parser_->put_ParamValue(Hold(Name(u"set")), Arg(u"1")), S_OK);
  const struct {
    const char16_t* name;
    LONG type;
  } cases[] = {{u"[Current Day]", STEP_PARAM_PREDEF}, {u"none", STEP_PARAM_NULL}, {u"set", STEP_PARAM_VALUE}};
  for (const auto& c : cases) {
    LONG type = 0;
    EXPECT_EQ(parser_->get_Type(Hold(Name(c.name)), &type), S_OK);
    EXPECT_EQ(type, c.type) << std::u16string(c.name).size();
  }
  // Clearing takes the type back from value to null, the same as for a parameter that was never
  // set, but the parameter itself stays.
  ASSERT_EQ(parser_->ClearParam(Hold(Name(u"set"))), S_OK);
  LONG type = 0;
  EXPECT_EQ(parser_->get_Type(Hold(Name(u"set")), &type), S_OK);
  EXPECT_EQ(type, STEP_PARAM_NULL);
  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_EQ(parser_->get_ParamExist(Arg(u"NONE"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_EQ(parser_->get_ParamExist(Arg(u"other"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
}

TEST_F(TextParser, InternalFaceChangesTheType) {
  SetText(u"<<<p>>>");
  CComPtr<_ITextParserInternal> internal;
  ASSERT_EQ(parser_->QueryInterface(IID__ITextParserInternal, reinterpret_cast<void**>(&internal)), S_OK);
  const VARIANT& p = Hold(Name(u"p"));
  ASSERT_EQ(internal->SetParamType(p, Arg(u"Number")), S_OK);
  EXPECT_EQ(TypeOf(p), u"Number");
  EXPECT_EQ(Count(), 1) << "no parameter named like the type is made";
  VARIANT_BOOL has = VARIANT_TRUE;
  Arg base;
  EXPECT_EQ(internal->GetBaseValue(p, &has, base.Out()), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(internal->GetBaseValue(p, nullptr, base.Out()), E_POINTER);
}

TEST_F(TextParser, InitializeSetsTheMarkersItReads) {
  // With everything left out the markers become <% and %> and the default type string. These
  // differ from what a new parser starts with, so the <<<b>>> below is plain text.
  ASSERT_EQ(parser_->Initialize(Missing(), Missing(), Missing(), Missing(), Missing()), S_OK);
  SetText(u"<%a%> <<<b>>> <html><%c%></html>");
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(NameAt(0), u"a");
  EXPECT_EQ(NameAt(1), u"c");
  EXPECT_EQ(TypeOf(Hold(Name(u"a"))), u"string");
  ASSERT_EQ(parser_->Initialize(Hold(Name(u"{")), Hold(Name(u"}")), Hold(Name(u":")), Hold(NumberArg(3)),
                                Hold(Name(u"Text"))),
            S_OK);
  // The number 3 limits the length of a name: abc fits, the four letters of abcd do not, and so
  // the count is 2 with x.
  SetText(u"{Number:abc} {abcd} {x}");
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(TypeOf(Hold(Name(u"abc"))), u"Number");
  ASSERT_EQ(parser_->put_ParamValue(Hold(Name(u"x")), Arg(u"1")), S_OK);
  EXPECT_EQ(parser_->EvaluateText(), S_FALSE);
  // abc has no value and keeps its marker, type included. One character of each marker stays
  // around a value: {x} becomes {1}, as <<<url>>> became <x> with the longer markers.
  EXPECT_EQ(GetText(), u"{Number:abc} {abcd} {1}");
}

TEST_F(TextParser, NullResultsAndLateBinding) {
  EXPECT_EQ(parser_->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(parser_->get_Text(nullptr), E_POINTER);
  EXPECT_EQ(parser_->get_ParamName(0, nullptr), E_POINTER);
  CComPtr<IDispatch> late;
  ASSERT_EQ(parser_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  // A plain copy of the held VARIANT that shares its string. It must not be cleared here, or the
  // fixture would free the same string twice; the same goes for who and world. The result further
  // down is the test's own and is cleared.
  VARIANT text = Hold(Name(u"Hello <<<who>>>"));
  ASSERT_EQ(qv::com::PutProperty(late.get(), u"Text", text), S_OK);
  VARIANT who = Hold(Name(u"who"));
  VARIANT world = Hold(Name(u"world"));
  // The parameter's name travels as the index argument of the property, separate from the value
  // being put.
  ASSERT_EQ(qv::com::PutProperty(late.get(), u"ParamValue", world, {&who, 1}), S_OK);
  ASSERT_EQ(qv::com::CallMethod(late.get(), u"EvaluateText", {}, nullptr), S_OK);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(qv::com::GetProperty(late.get(), u"Text", &result), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(qv::BstrView(result.bstrVal)), u"Hello <world>");
  VariantClear(&result);
}

}  // namespace
