/*
 * Pins the text of a request record and the reading of an answer record, value by value. A request
 * holds six fixed attributes, 0 to 5 (function, request GUID, sequence number, session id, token,
 * project connection), then the inputs from 6 on and the outputs' placeholders behind them. An
 * answer starts with the output values at 0 and ends with four attributes: report, error details,
 * error text and error code. NoSession and Attr serve the request tests, AnswerText and Decode the
 * answer tests, which give their records as lists of "length:type:value" texts.
 */
#include "transport/wire/web_params.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/text/utf.h"

namespace qv::transport {
namespace {

// Leaves session id, token and project connection unset; the record then carries -1, an empty text
// and -1 for them.
TRequestMetadata NoSession(std::u16string function = u"F") {
  TRequestMetadata m;
  m.FunctionName = std::move(function);
  m.RequestGuid = u"G";
  m.SequenceNumber = 1;
  return m;
}

// Reads the record back and returns one attribute by its number, so that a check compares the
// value itself and not the form, quoted or length-prefixed, in which it was written.
std::u16string Attr(const std::u16string& recordText, int i) {
  shared::TQvFileRecW rec(true);
  rec.OpenString(recordText);
  EXPECT_TRUE(rec.ReadRecord());
  return rec.GetAttr(text::Utf8ToUtf16(std::to_string(i)));
}

OwnedVariant ByteArray(std::string_view bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) std::memcpy(array->pvData, bytes.data(), bytes.size());
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = array;
  OwnedVariant owned(v);
  // Frees the array made here; the returned value has to own a copy, or it would point to freed
  // memory.
  VariantClear(&v);
  return owned;
}

TEST(WebParamsRequest, WritesTheWholeRecordInOrder) {
  const std::u16string text = QvWebParamsString::BuildRequestText(NoSession(), {InvokeValue::Integer(5)},
                                                                   {InvokeValue::OfKind(kWideTextKind)});
  // With no session, the one input lands at 6 and the output's placeholder at 7. The last
  // attribute has no comma, and a line break follows the closing brace.
  EXPECT_EQ(text,
            u"{\r\n0: \"0:conststr:F\",\r\n1: \"0:conststr:G\",\r\n2: \"0:int:1\",\r\n3: \"0:int:-1\",\r\n"
            u"4: \"0:conststr:\",\r\n5: \"0:int:-1\",\r\n6: \"0:int:5\",\r\n7: \"65536:str:0\"\r\n}\r\n");
}

TEST(WebParamsRequest, SessionValuesAndLongValuesAreLengthPrefixed) {
  TRequestMetadata m = NoSession(u"GetLastChangeTimeRequest");
  m.SessionId = 12;
  m.SessionToken = u"token";
  m.ProjectConnectionId = 4;
  const std::u16string text = QvWebParamsString::BuildRequestText(m, {}, {});
  // "0:conststr:GetLastChangeTimeRequest" is 35 units long.
  EXPECT_NE(text.find(u"0: \\00000023\\0:conststr:GetLastChangeTimeRequest,"), std::u16string::npos);
  // The prefix counts in hexadecimal, 23 being 35. The attributes behind it are still found by
  // number, so the reader has to step over exactly that many units.
  EXPECT_EQ(Attr(text, 3), u"0:int:12");
  EXPECT_EQ(Attr(text, 4), u"0:conststr:token");
  EXPECT_EQ(Attr(text, 5), u"0:int:4");
}

TEST(WebParamsRequest, InputValues) {
  VARIANT empty;
  VariantInit(&empty);
  const OwnedVariant text = OwnedVariant::Text(u"abc");
  const OwnedVariant bytes = ByteArray(std::string("\x00\x01\x02\xff", 4));
  VARIANT byRef;
  VariantInit(&byRef);
  // Points at the VARIANT inside bytes, which therefore has to outlive this one. The writer must
  // follow the reference and give the same text as for the array itself.
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = const_cast<VARIANT*>(&bytes.Ref());
  struct Case {
    const char* name;
    InvokeValue value;
    std::u16string wire;
  };
  // Boolean inputs travel as int 1 or 0. A text VARIANT is written like an empty one, "-1:str:",
  // so its "abc" does not reach the record. The bytes 00 01 02 FF make the eight characters
  // AAEC/w==, and the length expected in front of conststream is 9, one more than that.
  const Case cases[] = {
      {"integer", InvokeValue::Integer(-7), u"0:int:-7"},
      {"true", InvokeValue::Boolean(true), u"0:int:1"},
      {"false", InvokeValue::Boolean(false), u"0:int:0"},
      {"64-bit", InvokeValue::Int64(1234567890123), u"0:int:1234567890123"},
      {"short text", InvokeValue::ShortText(u"a:b"), u"0:conststr:a:b"},
      {"text", InvokeValue::Text(u"x"), u"0:conststr:x"},
      {"empty wide text", InvokeValue::WideText(u""), u"0:conststr:"},
      {"empty VARIANT", InvokeValue::Variant(empty), u"-1:str:"},
      {"text VARIANT", InvokeValue::Variant(text.Ref()), u"-1:str:"},
      {"byte array", InvokeValue::Variant(bytes.Ref()), u"9:conststream:AAEC/w=="},
      {"byte array by reference", InvokeValue::Variant(byRef), u"9:conststream:AAEC/w=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InvokeValues inputs;
    inputs.push_back(c.value);
    // The only input stands at 6, right behind the fixed attributes.
    EXPECT_EQ(Attr(QvWebParamsString::BuildRequestText(NoSession(), inputs, {}), 6), c.wire);
  }
}

TEST(WebParamsRequest, OutputPlaceholders) {
  const std::pair<int, std::u16string> cases[] = {
      {kIntegerKind, u"0:pint:0"},    {kBooleanKind, u"0:pint:0"},     {kInt64Kind, u"0:pint:0"},
      {kShortTextKind, u"65536:str:0"}, {kTextKind, u"65536:str:0"},  {kWideTextKind, u"65536:str:0"},
      {kVariantKind, u"-1:stream:"},
  };
  for (const auto& [kind, wire] : cases) {
    // Without inputs the first output moves up to 6.
    EXPECT_EQ(Attr(QvWebParamsString::BuildRequestText(NoSession(), {}, {InvokeValue::OfKind(kind)}), 6), wire)
        << kind;
  }
}

TEST(WebParamsRequest, UnsupportedKindsFailWith5101) {
  SAFEARRAY* longs = SafeArrayCreateVector(VT_I4, 0, 2);
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_I4;
  array.parray = longs;
  // An array, but not one of bytes: the element type alone has to make it unsupported.
  const OwnedVariant longArray(array);
  VariantClear(&array);
  struct Case {
    const char* name;
    InvokeValues inputs;
    InvokeValues outputs;
  };
  Case cases[] = {
      {"input of kind 2", {}, {}},
      {"input of kind 17", {}, {}},
      {"array of longs", {}, {}},
      {"output of kind 2", {}, {}},
  };
  // The cases are filled by index, so these lines must keep to the order of the names above.
  cases[0].inputs.push_back(InvokeValue::OfKind(2));
  cases[1].inputs.push_back(InvokeValue::OfKind(17));
  cases[2].inputs.push_back(InvokeValue::Variant(longArray.Ref()));
  cases[3].outputs.push_back(InvokeValue::OfKind(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      QvWebParamsString::BuildRequestText(NoSession(), c.inputs, c.outputs);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "no exception";
    } catch (const EOleException& e) {
      EXPECT_STREQ(e.what(), "Unsupported parameter type!");
      EXPECT_EQ(e.ErrorCode(), 5101);
    }
  }
}

// An answer record from its attribute values.
std::u16string AnswerText(const std::vector<std::u16string>& values) {
  QvWebParamsString params;
  shared::TQvFileRecW rec(true);
  // Attributes are named by their position, "0", "1" and so on, which is how the reader finds
  // them.
  for (std::size_t i = 0; i < values.size(); ++i) rec.AddAttr(text::Utf8ToUtf16(std::to_string(i)), values[i]);
  return rec.RecordText();
}

// Gathers what ProcessServerAnswer returns through its reference parameters.
struct Decoded {
  std::u16string report;
  TVuvazadErrorInfo error;
  TArrayOfVariant results;
};

// The last four values are read as report, details, text and code, whatever the kinds say; those
// before them are matched to kinds by position.
Decoded Decode(const std::vector<std::u16string>& values, const std::vector<int>& kinds, bool strict) {
  InvokeValues outputs;
  for (int kind : kinds) outputs.push_back(InvokeValue::OfKind(kind));
  Decoded d;
  QvWebParamsString::ProcessServerAnswer(AnswerText(values), outputs, strict, d.report, d.error, d.results);
  return d;
}

// bstrVal is meaningful only in a VT_BSTR; other types give a marker text, so that a comparison
// fails instead of reading another member of the union.
std::u16string TextOf(const OwnedVariant& v) { return v.Type() == VT_BSTR ? std::u16string(BstrView(v.Ref().bstrVal)) : u"<not text>"; }

TEST(WebParamsAnswer, TrailingAttributesGiveReportAndError) {
  // Without outputs the four trailing values start at 0. The details come before the error text.
  const Decoded d = Decode({u"3:str:rep", u"7:str:details", u"4:str:text", u"0:int:-2147220427"}, {}, false);
  EXPECT_EQ(d.report, u"rep");
  EXPECT_EQ(d.error.ErrorDetails, u"details");
  EXPECT_EQ(d.error.ErrorText, u"text");
  EXPECT_EQ(d.error.ErrorCode, static_cast<HRESULT>(0x80040435u));
  EXPECT_TRUE(d.results.empty());
}

TEST(WebParamsAnswer, ErrorCodeThatIsNotANumberIs5101) {
  // Letters, nothing at all, digits followed by a letter, and a number beyond 32 bits: a code
  // counts only if the whole text is a number that fits.
  for (const char16_t* code : {u"0:int:abc", u"0:int:", u"0:int:12x", u"0:int:99999999999"}) {
    EXPECT_EQ(Decode({u"0:str:", u"0:str:", u"0:str:", code}, {}, false).error.ErrorCode, 5101)
        << text::Utf16ToUtf8(code);
  }
}

TEST(WebParamsAnswer, OutputsByTypeAndDeclaredKind) {
  struct Case {
    const char* name;
    std::u16string value;
    int kind;
    VARTYPE type;
    LONGLONG number;  // for numbers and booleans (-1 true)
    std::u16string text;
  };
  // The declared kind decides the type of the result, the type name on the wire whether the value
  // is used. A mismatch such as str into integer gives the kind's default, 0 or an empty text, and
  // no error. Only the first two colons separate, so "5:str:a:b:c" gives "a:b:c".
  const Case cases[] = {
      {"pint into integer", u"2:pint:42", kIntegerKind, VT_I4, 42, u""},
      {"pint that is not a number", u"3:pint:abc", kIntegerKind, VT_I4, 0, u""},
      {"pint into 64-bit", u"0:pint:-1234567890123", kInt64Kind, VT_I8, -1234567890123, u""},
      {"pint into boolean, non-zero", u"1:pint:2", kBooleanKind, VT_BOOL, VARIANT_TRUE, u""},
      {"pint into boolean, zero", u"1:pint:0", kBooleanKind, VT_BOOL, VARIANT_FALSE, u""},
      {"str into text", u"5:str:a:b:c", kWideTextKind, VT_BSTR, 0, u"a:b:c"},
      {"str into integer keeps the default", u"1:str:9", kIntegerKind, VT_I4, 0, u""},
      {"pint into text keeps the default", u"1:pint:9", kTextKind, VT_BSTR, 0, u""},
      {"type name in another case", u"1:PINT:9", kIntegerKind, VT_I4, 9, u""},
      {"unknown type keeps the default", u"1:int:9", kIntegerKind, VT_I4, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error code is 0, so strict reading still makes the result.
    const Decoded d = Decode({c.value, u"0:str:", u"0:str:", u"0:str:", u"0:int:0"}, {c.kind}, true);
    ASSERT_EQ(d.results.size(), 1u);
    const OwnedVariant& r = d.results[0];
    // Has to hold before the checks below, each of which reads the union member of one type.
    ASSERT_EQ(r.Type(), c.type);
    if (c.type == VT_I4) {
      EXPECT_EQ(r.Ref().lVal, c.number);
    }
    if (c.type == VT_I8) {
      EXPECT_EQ(r.Ref().llVal, c.number);
    }
    if (c.type == VT_BOOL) {
      EXPECT_EQ(r.Ref().boolVal, c.number);
    }
    if (c.type == VT_BSTR) {
      EXPECT_EQ(TextOf(r), c.text);
    }
    EXPECT_EQ(d.error.ErrorCode, 0);
  }
}

TEST(WebParamsAnswer, StreamOutputBecomesAByteArray) {
  const Decoded d = Decode({u"8:stream:AAEC/w==", u"0:str:", u"0:str:", u"0:str:", u"0:int:0"}, {kVariantKind}, true);
  ASSERT_EQ(d.results[0].Type(), VT_ARRAY | VT_UI1);
  void* data = nullptr;
  SafeArrayAccessData(d.results[0].Ref().parray, &data);
  // Compared as memory, since the first byte is 0 and would end a C string.
  EXPECT_EQ(std::memcmp(data, "\x00\x01\x02\xff", 4), 0);
  SafeArrayUnaccessData(d.results[0].Ref().parray);
}

TEST(WebParamsAnswer, StrictnessAndErrorCodes) {
  const std::vector<std::u16string> failed = {u"2:pint:42", u"0:str:", u"0:str:", u"4:str:text", u"0:int:7"};
  // Strict: a non-zero code leaves every result empty.
  Decoded d = Decode(failed, {kIntegerKind}, true);
  EXPECT_EQ(d.error.ErrorCode, 7);
  // The result keeps its place in the list but holds nothing, not even the default 0 of its kind.
  EXPECT_EQ(d.results[0].Type(), VT_EMPTY);
  // Not strict: the outputs are read all the same.
  d = Decode(failed, {kIntegerKind}, false);
  EXPECT_EQ(d.results[0].Ref().lVal, 42);
  // An output of unknown type turns a non-zero code into 5101, but leaves 0 alone.
  d = Decode({u"1:int:1", u"0:str:", u"0:str:", u"0:str:", u"0:int:7"}, {kIntegerKind}, false);
  EXPECT_EQ(d.error.ErrorCode, 5101);
  d = Decode({u"1:int:1", u"0:str:", u"0:str:", u"0:str:", u"0:int:0"}, {kIntegerKind}, false);
  EXPECT_EQ(d.error.ErrorCode, 0);
}

TEST(WebParamsAnswer, OutputsBeyondTheAnswersValuesStayEmpty) {
  // One value for three outputs: the report and error texts are not results.
  const Decoded d = Decode({u"2:pint:42", u"3:str:rep", u"0:str:", u"0:str:", u"0:int:0"},
                           {kIntegerKind, kTextKind, kTextKind}, true);
  // Five attributes less the four trailing ones leave one output value. The second output would
  // otherwise take attribute 1, which is the report "rep".
  ASSERT_EQ(d.results.size(), 3u);
  EXPECT_EQ(d.results[0].Ref().lVal, 42);
  EXPECT_EQ(d.results[1].Type(), VT_EMPTY);
  EXPECT_EQ(d.results[2].Type(), VT_EMPTY);
  EXPECT_EQ(d.report, u"rep");
}

TEST(WebParamsAnswer, UnreadableRecordsAndMissingAttributes) {
  InvokeValues none;
  std::u16string report;
  TVuvazadErrorInfo error;
  TArrayOfVariant results;
  try {
    // Text that is no record at all gives an OLE error with the parser's message and code 0,
    // unlike the cases below, which parse or are empty and give a plain Exception.
    QvWebParamsString::ProcessServerAnswer(u"x", none, false, report, error, results);
    ADD_FAILURE() << "no exception";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), 0);
    EXPECT_STREQ(e.what(), "Server Error: Syntax error in line #1: \"{\" expected but \"x\" found in FRec: \r\n x.");
  }
  // In order: no text, a record without attributes, one attribute short of the four trailing ones,
  // a code without its separators, and a code whose length is not a number.
  const std::u16string invalid[] = {
      u"",
      u"{}",
      AnswerText({u"0:str:", u"0:str:", u"0:int:0"}),
      AnswerText({u"0:str:", u"0:str:", u"0:str:", u"no colons"}),
      AnswerText({u"0:str:", u"0:str:", u"0:str:", u"x:int:0"}),
  };
  for (const std::u16string& answer : invalid) {
    SCOPED_TRACE(text::Utf16ToUtf8(answer));
    try {
      QvWebParamsString::ProcessServerAnswer(answer, none, false, report, error, results);
      ADD_FAILURE() << "no exception";
    } catch (const EOleSysError&) {
      ADD_FAILURE() << "an OLE error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid Data. Cannot retrieve data from WEB server. Web server might be down.");
    }
  }
}

// A consumed answer hands its first text on without copies: long values
// are read where they lie in the answer, and the answer itself is cut to
// the text once the other results are made. Whatever the value's length,
// form or place, the caller gets what the result values give.
TEST(WebParamsAnswer, FirstTextHandedOnIsTheFirstResult) {
  const std::u16string longText = [] {
    std::u16string t;
    // Quotes, backslashes, line breaks and a character outside ASCII run through the whole text,
    // so reading it in place has to cope with each of them.
    for (int i = 0; t.size() < 9000; ++i) t += u"line \"" + text::Utf8ToUtf16(std::to_string(i)) + u"\" \\ \u00e9\r\n";
    return t;
  }();
  const std::u16string limit(4096 - 10, u'x');  // "4086:str:" and the text: 4096 characters in all
  struct Case {
    const char* name;
    std::vector<std::u16string> values;
    std::vector<int> kinds;
    bool strict;
  };
  // The second long text and the report end in "2" and "r", so a mix-up with the first text would
  // show. In the last case four attributes leave none for the output.
  const Case cases[] = {
      {"short text", {u"2:str:ab", u"0:str:", u"0:str:", u"0:str:", u"0:int:0"}, {kWideTextKind}, true},
      {"empty text", {u"0:str:", u"0:str:", u"0:str:", u"0:str:", u"0:int:0"}, {kWideTextKind}, true},
      {"just under the in-place length", {u"0:str:" + limit.substr(1), u"0:str:", u"0:str:", u"0:str:", u"0:int:0"},
       {kWideTextKind}, true},
      {"at the in-place length", {u"0:str:" + limit, u"0:str:", u"0:str:", u"0:str:", u"0:int:0"}, {kWideTextKind}, true},
      {"long text", {u"0:str:" + longText, u"3:str:rep", u"0:str:", u"0:str:", u"0:int:0"}, {kWideTextKind}, true},
      {"long texts after it and in the report",
       {u"0:str:" + longText, u"0:str:" + longText + u"2", u"0:str:" + longText + u"r", u"0:str:", u"0:str:",
        u"0:int:0"},
       {kWideTextKind, kWideTextKind}, true},
      {"first output a number", {u"2:pint:42", u"0:str:" + longText, u"0:str:", u"0:str:", u"0:str:", u"0:int:0"},
       {kIntegerKind, kWideTextKind}, true},
      {"text of another type", {u"0:conststr:" + longText, u"0:str:", u"0:str:", u"0:str:", u"0:int:0"},
       {kWideTextKind}, true},
      {"strict with an error code", {u"0:str:" + longText, u"0:str:", u"0:str:", u"0:str:", u"0:int:7"},
       {kWideTextKind}, true},
      {"not strict with an error code", {u"0:str:" + longText, u"0:str:", u"0:str:", u"0:str:", u"0:int:7"},
       {kWideTextKind}, false},
      {"no value for the output", {u"0:str:" + longText, u"0:str:", u"0:str:", u"0:int:0"}, {kWideTextKind}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expectation comes from ProcessServerAnswer on the same record, so the two ways of
    // reading are held to each other.
    const Decoded expected = Decode(c.values, c.kinds, c.strict);
    InvokeValues outputs;
    for (int kind : c.kinds) outputs.push_back(InvokeValue::OfKind(kind));
    Decoded d;
    // Starts non-empty, to show that it is cleared when the first result is no text: a number, or
    // empty after a strict error or a missing value.
    std::u16string first = u"left over";
    QvWebParamsString::ConsumeServerAnswer(AnswerText(c.values), outputs, c.strict, d.report, d.error, d.results,
                                           &first);
    const bool firstIsText = expected.results.size() > 0 && expected.results[0].Type() == VT_BSTR;
    // A text of an unexpected type, conststr, leaves the default, so the text handed on is empty
    // there too.
    EXPECT_EQ(first, firstIsText ? TextOf(expected.results[0]) : u"");
    EXPECT_EQ(d.report, expected.report);
    EXPECT_EQ(d.error.ErrorCode, expected.error.ErrorCode);
    EXPECT_EQ(d.error.ErrorText, expected.error.ErrorText);
    EXPECT_EQ(d.error.ErrorDetails, expected.error.ErrorDetails);
    ASSERT_EQ(d.results.size(), expected.results.size());
    // Skips the first result when it is a text: that text was handed out through first, and its
    // slot in the list is not checked.
    for (std::size_t i = firstIsText ? 1 : 0; i < d.results.size(); ++i) {
      EXPECT_EQ(d.results[i].Type(), expected.results[i].Type()) << i;
      if (expected.results[i].Type() == VT_BSTR) {
        EXPECT_EQ(TextOf(d.results[i]), TextOf(expected.results[i])) << i;
      }
      if (expected.results[i].Type() == VT_I4) {
        EXPECT_EQ(d.results[i].Ref().lVal, expected.results[i].Ref().lVal);
      }
    }
  }
}

TEST(WebParamsItems, TypeNamesReadWithoutRegardToCase) {
  EXPECT_EQ(WebParamTypeFromName(u"STREAM"), WebParamType::kStream);
  EXPECT_EQ(WebParamTypeFromName(u"ConstStream"), WebParamType::kConstStream);
  // An unknown name is not an error; it reads as kConstStr.
  EXPECT_EQ(WebParamTypeFromName(u"whatever"), WebParamType::kConstStr);
  QvWebParamsString params;
  params.AddItem(0, 12, std::nullopt, WebParamType::kStream);
  params.AddItem(1, 3, u"a:b", WebParamType::kStr);
  // Without a value the length given, 12, is not written; -1 takes its place.
  EXPECT_EQ(params.GetValue(u"0"), u"-1:stream:");
  // The value's own colon survives: only the two in front of it separate.
  EXPECT_EQ(params.ReadItem(1).text, u"a:b");
  EXPECT_EQ(params.ReadItem(1).length, 3);
  // Only items 0 and 1 were added; asking for a missing one throws instead of giving an empty
  // text.
  EXPECT_THROW(params.GetValue(u"2"), Exception);
}

}  // namespace
}  // namespace qv::transport
