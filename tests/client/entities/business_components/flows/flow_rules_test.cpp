// The rules of flows that need no server: where flow parameters stand, the
// order of a new iteration, how AddItem and MoveList read their arguments,
// the mismatch ids, braced iteration values and the type a reference id
// gives.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/entities/business_components/flows/flow_rules.h"
#include "platform/automation/safearray.h"
#include "platform/automation/variant.h"

namespace {

using flows::ParamPlace;

// An owned VARIANT for the cases.
struct Value {
  VARIANT v;
  // The other constructors delegate to this one, so the variant is valid before anything is stored
  // and the destructor can clear it in any case.
  Value() { VariantInit(&v); }
  explicit Value(LONG n) : Value() {
    v.vt = VT_I4;
    v.lVal = n;
  }
  explicit Value(const char16_t* text) : Value() {
    v.vt = VT_BSTR;
    // The text is copied into a BSTR that this value owns; VariantClear in the destructor frees
    // it.
    v.bstrVal = SysAllocString(text);
  }
  // VariantCopy clears its target first, so the target must be initialised before. It duplicates
  // texts and arrays, which lets each copy free its own.
  Value(const Value& other) : Value() { VariantCopy(&v, &other.v); }
  ~Value() { VariantClear(&v); }
};

// Builds a one-dimensional array of variants with lower bound 0. An empty list gives an array
// without elements, which the refusal cases rely on.
Value Array(const std::vector<Value>& elements) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(elements.size()), 0};
  Value array;
  array.v.vt = VT_ARRAY | VT_VARIANT;
  array.v.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
  for (LONG at = 0; at < static_cast<LONG>(elements.size()); ++at) {
    LONG index = at;
    // The array stores its own copy of each element, so the values passed in keep and free theirs.
    // The cast only satisfies a parameter that is not const; the element is not changed.
    SafeArrayPutElement(array.v.parray, &index, const_cast<VARIANT*>(&elements[at].v));
  }
  return array;
}

TEST(FlowParamPlaces, InputsFirstEachKindByWantedOrderTakenSlotsGoToTheLowestFree) {
  struct Case {
    const char* name;
    std::vector<ParamPlace> params;
    // Each entry is the index of the parameter that stands at that place, not the place given to
    // the parameter.
    std::vector<std::size_t> expected;
  };
  // In the first case, with three slots, A takes 2; B finds 2 taken and gets the lowest free slot,
  // 0; C reads 0, finds it taken and gets 1. In the second, the inputs wanting 0 and 1 come as
  // indexes 2 and 1, then the outputs as 0 and 3.
  const Case cases[] = {
      // A and B both want 2, C's 7 is out of range and reads 0: B, C, A.
      {"clash and out of range", {{2, false}, {2, false}, {7, false}}, {1, 2, 0}},
      {"outputs after all inputs", {{0, true}, {1, false}, {0, false}, {1, true}}, {2, 1, 0, 3}},
      {"negative reads 0", {{-3, false}, {0, false}}, {0, 1}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flows::ArrangeParams(c.params), c.expected);
  }
}

TEST(FlowIterationOrder, FirstIsZeroThenOneAboveTheHighest) {
  EXPECT_EQ(flows::NextIterationOrder({}), 0);
  EXPECT_EQ(flows::NextIterationOrder({0, 1, 5}), 6);
  // The highest order counts, not the last one: the same numbers in falling order still give 6.
  EXPECT_EQ(flows::NextIterationOrder({5, 1, 0}), 6);
}

TEST(FlowNewRowValues, ScalarsAndArraysGiveTheRecordOrTheRefusal) {
  struct Case {
    const char* name;
    Value given;
    // Zero stands for accepted; the refusal text is then expected to be empty too.
    LONG code;
    std::u16string text;
    std::u16string record;
  };
  const std::u16string component = u"ks.nb.bp-component.bpcomponent";
  // Builds the expected record in the order id, subtype, order. Since whole texts are compared,
  // that field order matters. An order of -1 here means that no BC_ORDER field is expected.
  auto record = [](LONG id, std::u16string subtype, LONG order) {
    CFrec r;
    r.AddLong(u"BC_CO_ID", id);
    r.Add(u"BC_SUBTYPE_ID", subtype);
    if (order > 0) r.AddLong(u"BC_ORDER", order);
    return std::u16string(r.WriteText().View());
  };
  // An id alone, as number or numeric text, gets the plain component subtype. A given subtype is
  // matched without regard to case and written in small letters. Too many or no elements and
  // unreadable values share code 24004 but differ in text.
  const Case cases[] = {
      {"integer", Value(5), 0, u"", record(5, component, -1)},
      {"numeric text", Value(u"9"), 0, u"", record(9, component, -1)},
      {"group in capitals", Array({Value(5), Value(u"KS.NB.BP-COMPONENT.GROUP")}), 0, u"",
       record(5, u"ks.nb.bp-component.group", -1)},
      {"order 0 is not sent", Array({Value(5), Value(u"ks.nb.bp-component.case"), Value(0)}), 0, u"",
       record(5, u"ks.nb.bp-component.case", -1)},
      {"order 3", Array({Value(5), Value(u"ks.nb.bp-component.switch"), Value(3)}), 0, u"",
       record(5, u"ks.nb.bp-component.switch", 3)},
      {"four elements", Array({Value(1), Value(2), Value(3), Value(4)}), 24004, u"Wrong number of array elements.",
       u""},
      {"no element", Array({}), 24004, u"Wrong number of array elements.", u""},
      {"unknown subtype", Array({Value(5), Value(u"ks.nb.bp-component.loop")}), 24004, u"Parameter Type is Invalid",
       u""},
      {"no number", Value(u"five"), 24004, u"Parameter Type is Invalid", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flows::NewRowValues values;
    const flows::Refusal refusal = flows::ReadNewRowValues(c.given.v, values);
    EXPECT_EQ(refusal.code, c.code);
    EXPECT_EQ(refusal.text, c.text);
    // A refusal converts to true, so the record is built only from values that were accepted.
    if (!refusal) {
      EXPECT_EQ(std::u16string(flows::NewRowRecord(values).View()), c.record);
    }
  }
}

TEST(FlowFactoryArguments, SingleNumbersIterationValuesAndMovedIds) {
  LONG number = 0;
  // False means no refusal. Negative numbers are accepted, and a one-element array reads like the
  // bare number.
  EXPECT_FALSE(flows::ReadSingleNumber(Value(-1).v, 24005, number));
  EXPECT_EQ(number, -1);
  EXPECT_FALSE(flows::ReadSingleNumber(Array({Value(4)}).v, 24005, number));
  EXPECT_EQ(number, 4);
  for (const Value& wrong : {Array({}), Array({Value(1), Value(2)})}) {
    // The code passed in comes back in the refusal, so each caller can report its own: 24005
    // above, 24006 here.
    const flows::Refusal refusal = flows::ReadSingleNumber(wrong.v, 24006, number);
    EXPECT_EQ(refusal.code, 24006);
    EXPECT_EQ(refusal.text, u"Wrong number of array elements.");
  }

  LONG param = 0;
  // Starts with old text to show that a parameter id given without a value empties it rather than
  // leaving it alone.
  std::u16string text = u"old";
  EXPECT_FALSE(flows::ReadIterationValue(Value(12).v, param, text));
  EXPECT_EQ(param, 12);
  EXPECT_EQ(text, u"");
  EXPECT_FALSE(flows::ReadIterationValue(Array({Value(13), Value(u"abc")}).v, param, text));
  EXPECT_EQ(param, 13);
  EXPECT_EQ(text, u"abc");
  EXPECT_EQ(flows::ReadIterationValue(Array({Value(1), Value(2), Value(3)}).v, param, text).code, 24007);

  std::vector<std::u16string> ids;
  EXPECT_FALSE(flows::ReadMovedIds(Array({Value(3), Value(u"8")}).v, ids));
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"3", u"8"}));
  // The list still holds 3 and 8 from the call before; the result must be 7 alone, so earlier ids
  // are dropped. Numbers and texts alike come out as text.
  EXPECT_FALSE(flows::ReadMovedIds(Value(7).v, ids));
  EXPECT_EQ(ids, std::vector<std::u16string>{u"7"});
}

TEST(FlowAnswers, MoveCheckMismatchIdsAndBracedValues) {
  // Only the single letter counts as yes, in either case; a trailing space or a longer word makes
  // it no.
  for (auto [answer, yes] : std::vector<std::pair<std::u16string, bool>>{
           {u"Y", true}, {u"y", true}, {u"Y ", false}, {u"YES", false}, {u"", false}, {u"N", false}}) {
    EXPECT_EQ(flows::IsYes(answer), yes) << std::string(answer.begin(), answer.end());
  }
  // The gap between two commas reads as 0, while the comma at the end adds nothing; an empty text
  // gives no ids at all.
  EXPECT_EQ(flows::ParseMismatchIds(u"3,,7,"), (std::vector<LONG>{3, 0, 7}));
  EXPECT_EQ(flows::ParseMismatchIds(u""), std::vector<LONG>{});

  const std::u16string letters(300, u'a');
  // Only the text between the braces is cut: 300 letters become 255, so the result is 257
  // characters long with both braces kept.
  EXPECT_EQ(flows::CutBracedValue(u"{" + letters + u"}"), u"{" + letters.substr(0, 255) + u"}");
  // Without braces the same 300 letters stay whole, and a lone opening brace is not taken for a
  // braced value.
  EXPECT_EQ(flows::CutBracedValue(letters), letters);
  EXPECT_EQ(flows::CutBracedValue(u"{}"), u"{}");
  EXPECT_EQ(flows::CutBracedValue(u"{"), u"{");
}

TEST(FlowReferenceType, TheIdIsConvertedNotReadFromTheRawValue) {
  struct Case {
    const char* name;
    Value given;
    bool ok;
    std::u16string type;
  };
  // A short holds its number in another member than a long does, so it gives the right type only
  // if it is converted.
  Value small;
  small.v.vt = VT_I2;
  small.v.iVal = 3;
  Value real;
  real.v.vt = VT_R8;
  real.v.dblVal = 15.0;  // its raw low 32 bits are 0
  // Read raw, the real 15.0 would look like 0 and give CONSTANT; converted it is 15 and gives
  // REF_BPPARAM. Zero, a negative id and an empty value all give CONSTANT, and a text that is no
  // number fails.
  const Case cases[] = {
      {"15", Value(15), true, u"REF_BPPARAM"}, {"0", Value(0), true, u"CONSTANT"},
      {"-2", Value(-2), true, u"CONSTANT"},    {"text", Value(u"15"), true, u"REF_BPPARAM"},
      {"short", small, true, u"REF_BPPARAM"},  {"real", real, true, u"REF_BPPARAM"},
      {"empty", Value(), true, u"CONSTANT"},   {"no number", Value(u"x"), false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string type;
    EXPECT_EQ(flows::ReferenceTypeFor(c.given.v, type), c.ok);
    // After a failed conversion only the return value is checked, not what the type holds.
    if (c.ok) {
      EXPECT_EQ(type, c.type);
    }
  }
}

}  // namespace
