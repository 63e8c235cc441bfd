// The execution conditions of a test set at the loopback gateway: loaded
// from the test set's stored text, read through their faces, added,
// changed and removed without the server, listed, and saved back into the
// test set with its post.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/entities/test_lab/conditions/condition.h"
#include "client/idl/factory_lists.h"
#include "tests/client/entities/test_lab/test_sets/test_sets_fixture.h"

namespace qv::testing {
namespace {

using qv::core::ProductHResult;

// Drives a test set's condition factory from the outside in: the fixture leads from a test set's
// id to its factory, and from there either to single conditions through their COM interfaces or to
// the CConditionFactory object behind them, for state that no interface shows. The tests rely on
// the rows the fixture stores: test set 5 starts with conditions 0 and 4, test set 10 with none.
// Adding works on the factory's own memory, and Save() writes the result into the stored test set,
// so a test that looks at stored text has to save first. Refusals are checked by their code, their
// description and the cleared out parameter.
class Conditions : public TestSetsAtTheGateway {
 protected:
  // The condition factory test set id hands out.
  CComPtr<IConditionFactory> Of(LONG id) {
    CComPtr<ITestSetFactory2> factory = TestSets();
    // An empty pointer goes back instead of a fatal assertion, since ASSERT_ macros return void
    // and cannot stand in a function with a result. Callers test the pointer themselves.
    if (!factory) return {};
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(Key(id), &item), S_OK);
    CComPtr<ITestSet4> testSet = As<ITestSet4>(item.get());
    if (!testSet) return {};
    CComPtr<IDispatch> conditions;
    EXPECT_EQ(testSet->get_ConditionFactory(&conditions), S_OK);
    return As<IConditionFactory>(conditions.get());
  }
  // Goes from the interface to the template object and narrows its core by dynamic_cast, which
  // gives null for a core of another class. The result is a borrowed pointer: it holds no
  // reference, so the caller has to keep the factory alive while using it.
  static CConditionFactory* CoreOf(IConditionFactory* factory) {
    CComPtr<IFactoryTemplate> object = As<IFactoryTemplate>(factory);
    return object ? dynamic_cast<CConditionFactory*>(&object->Core()) : nullptr;
  }
  // Looks the condition up by its number, not by its place in the list: in test set 5 the second
  // condition is number 4.
  static CComPtr<ICondition> Condition(IConditionFactory* factory, LONG number) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(Key(number), &item), S_OK);
    return As<ICondition>(item.get());
  }
  // Takes the getter as a pointer to member, so one helper serves the getters that fill a VARIANT.
  // A failed call becomes "(failed)", which no expected value equals, so it shows as a mismatch
  // and not as an empty text.
  static std::u16string Read(ICondition* condition, HRESULT (ICondition::*member)(VARIANT*)) {
    VARIANT value;
    VariantInit(&value);
    if (FAILED((condition->*member)(&value))) return u"(failed)";
    std::u16string text = CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }
  static std::vector<std::u16string> Ids(IList* list) {
    std::vector<std::u16string> ids;
    LONG count = 0;
    list->get_Count(&count);
    // The list counts from 1, so the last index is count itself. With count preset to 0, a failed
    // get_Count gives no ids instead of a loop over a random number.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      ids.push_back(FieldText(item.pdispVal, u"CN_COND_ID"));
      // Releases the item before the next pass, whose VariantInit would otherwise overwrite the
      // variant without freeing what it holds.
      VariantClear(&item);
    }
    return ids;
  }
  // Every server call the gateway served so far.
  std::size_t Calls() { return gateway_.Log().Requests().size(); }
};

TEST_F(Conditions, AreLoadedFromTheTestSetAndReadThroughTheirFaces) {
  CComPtr<IConditionFactory> factory = Of(5);
  ASSERT_TRUE(factory);
  // The next number is one above the highest loaded one: 0 and 4 are stored, so 5 follows, and the
  // gap from 1 to 3 is not filled.
  EXPECT_EQ(CoreOf(factory.get())->NextConditionNumber(), 5);
  CComPtr<IList> list;
  ASSERT_EQ(factory->NewList(nullptr, &list), S_OK);
  EXPECT_EQ(Ids(list.get()), (std::vector<std::u16string>{u"0", u"4"}));

  // An end of a condition is written as test id, "~" and instance, and the separate getters give
  // the two halves: "12~3" reads as test 12, instance 3.
  struct Case {
    LONG number;
    std::u16string source, target, sourceTest, sourceInstance, targetTest, targetInstance, description;
    SHORT value;
  };
  const Case cases[] = {
      {0, u"3~1", u"7~1", u"3", u"1", u"7", u"1", u"after smoke", 2},
      {4, u"12~3", u"7~2", u"12", u"3", u"7", u"2", u"", 1},
  };
  for (const Case& c : cases) {
    CComPtr<ICondition> condition = Condition(factory.get(), c.number);
    ASSERT_TRUE(condition) << c.number;
    EXPECT_EQ(Read(condition.get(), &ICondition::get_Source), c.source) << c.number;
    EXPECT_EQ(Read(condition.get(), &ICondition::get_Target), c.target) << c.number;
    EXPECT_EQ(Read(condition.get(), &ICondition::get_SourceTestId), c.sourceTest) << c.number;
    EXPECT_EQ(Read(condition.get(), &ICondition::get_SourceInstance), c.sourceInstance) << c.number;
    EXPECT_EQ(Read(condition.get(), &ICondition::get_TargetTestId), c.targetTest) << c.number;
    EXPECT_EQ(Read(condition.get(), &ICondition::get_TargetInstance), c.targetInstance) << c.number;
    SHORT type = 0;
    EXPECT_EQ(condition->get_Type(&type), S_OK) << c.number;
    EXPECT_EQ(type, 1) << c.number;
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(condition->get_Value(&value), S_OK) << c.number;
    // The type is checked along with the number, because iVal is the member to read only when the
    // variant is a VT_I2.
    EXPECT_EQ(value.vt, VT_I2) << c.number;
    EXPECT_EQ(value.iVal, c.value) << c.number;
    BSTR description = nullptr;
    // An empty description is "no result".
    ASSERT_EQ(condition->get_Description(&description), c.description.empty() ? S_FALSE : S_OK) << c.number;
    EXPECT_EQ(CBstr(description).Str(), c.description) << c.number;
    SysFreeString(description);
  }
}

TEST_F(Conditions, TheLoadedTextDecidesNumbersAndSkipsNegativeOnes) {
  CComPtr<IConditionFactory> factory = Of(10);
  ASSERT_TRUE(factory);
  // The core is used directly so that any text can be loaded without first storing it in a test
  // set.
  CConditionFactory* core = CoreOf(factory.get());
  ASSERT_TRUE(core);
  struct Case {
    const char* what;
    std::u16string text;
    LONG next;
  };
  // The highest number decides, not the last one read: 7 followed by 2 gives 8. A negative number
  // is passed over, so after -3 alone the numbering still starts at 0.
  const Case cases[] = {
      {"a negative number", u"{CN_COND_ID:-3,CN_TYPE:1}", 0},
      {"numbers out of order", u"{CN_COND_ID:7,CN_TYPE:1}{CN_COND_ID:2,CN_TYPE:1}", 8},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(core->LoadConditions(CBstr(c.text)), S_OK) << c.what;
    EXPECT_EQ(core->NextConditionNumber(), c.next) << c.what;
  }
  // "[EMPTY]" in any case holds none.
  for (const char16_t* empty : {u"[EMPTY]", u"[empty]"}) {
    CComPtr<IDispatch> made;
    // The owner goes in as the text "10" and comes back from TestSetId() as the number 10.
    VARIANT owner = TextArg(u"10");
    ASSERT_EQ(CreateConditionFactory(owner, CBstr(empty), false, connectionObject_->Link(), &made), S_OK);
    VariantClear(&owner);
    // The temporary interface pointer is gone after this statement. The object lives on through
    // made, which keeps fresh valid until the end of the loop body.
    CConditionFactory* fresh = CoreOf(As<IConditionFactory>(made.get()).get());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->NextConditionNumber(), 0);
    EXPECT_EQ(fresh->TestSetId(), 10);
  }
}

TEST_F(Conditions, AddItemTakesAnArrayOfARunConditionAndSendsNothing) {
  CComPtr<IConditionFactory> factory = Of(5);
  ASSERT_TRUE(factory);
  // Taken after Of(), because fetching the test set and its factory may send requests of its own
  // that do not count here.
  const std::size_t calls = Calls();
  CComPtr<IDispatch> item;
  // The elements are type, source, target and value, in this order. A fifth one, the description,
  // may follow, as in the second call below.
  VARIANT data = ArrayOf({1, u"9~1", u"9~2", 3});
  ASSERT_EQ(factory->AddItem(data, &item), S_OK);
  VariantClear(&data);
  CComPtr<ICondition> added = As<ICondition>(item.get());
  ASSERT_TRUE(added);
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(added->get_ID(&id), S_OK);
  EXPECT_EQ(CBstr::FromVariant(id), u"5");
  VariantClear(&id);
  EXPECT_EQ(Read(added.get(), &ICondition::get_Source), u"9~1");
  EXPECT_EQ(Read(added.get(), &ICondition::get_Target), u"9~2");
  BSTR description = nullptr;
  // S_FALSE is still a success: the condition exists and has no description, as its array had four
  // elements.
  ASSERT_EQ(added->get_Description(&description), S_FALSE);
  EXPECT_EQ(CBstr(description).Str(), u"");
  SysFreeString(description);
  CComPtr<IDispatch> second;
  data = ArrayOf({1, u"9~1", u"9~3", 1, u"with a description"});
  ASSERT_EQ(factory->AddItem(data, &second), S_OK);
  VariantClear(&data);
  EXPECT_EQ(FieldText(second.get(), u"CN_COND_ID"), u"6");
  EXPECT_EQ(FieldText(second.get(), u"CN_DESCRIPTION"), u"with a description");
  // Neither the two additions nor the reads of the new conditions have sent a request.
  EXPECT_EQ(Calls(), calls);

  struct Case {
    const char* what;
    VARIANT data;
    HRESULT expected;
    std::u16string description;
  };
  // Four and five elements were accepted above, so three and six are the nearest lengths that must
  // be refused.
  const Case cases[] = {
      {"another type", ArrayOf({2, u"1~1", u"2~1", 1}), ProductHResult(1442), u"Invalid condition type."},
      {"three elements", ArrayOf({1, u"1~1", u"2~1"}), ProductHResult(5100), u"Wrong number of array elements."},
      {"six elements", ArrayOf({1, u"1~1", u"2~1", 1, u"d", u"e"}), ProductHResult(5100),
       u"Wrong number of array elements."},
      {"no array", TextArg(u"1,1~1,2~1,1"), ProductHResult(5100), u"Data for new condition must be array of variants."},
  };
  for (const Case& c : cases) {
    // Empties the thread's description first, so that a text left by an earlier call cannot pass
    // for the one of this case.
    TakeThreadErrorDescription();
    // The slot starts with a pointer it owns no reference to, so the null found afterwards must
    // have been written by AddItem. A slot that started as null would pass even if the call never
    // touched it.
    IDispatch* refused = reinterpret_cast<IDispatch*>(factory.get());  // what the slot held before
    VARIANT given = c.data;
    EXPECT_EQ(factory->AddItem(given, &refused), c.expected) << c.what;
    VariantClear(&given);
    EXPECT_EQ(refused, nullptr) << c.what;
    EXPECT_EQ(TakeThreadErrorDescription(), c.description) << c.what;
  }
  // The two accepted additions took 5 and 6. The refused ones used up no number, so 7 comes next.
  EXPECT_EQ(CoreOf(factory.get())->NextConditionNumber(), 7);
}

TEST_F(Conditions, ValuesAreOneToThreeOfRunConditionsOnly) {
  CComPtr<IConditionFactory> factory = Of(10);
  ASSERT_TRUE(factory);
  // Loading is the way to get a condition of type 2 here, since AddItem refuses any array with
  // that type.
  ASSERT_EQ(CoreOf(factory.get())->LoadConditions(CBstr(u"{CN_COND_ID:0,CN_TYPE:1,CN_VALUE:1}"
                                                          u"{CN_COND_ID:1,CN_TYPE:2,CN_VALUE:1}")),
            S_OK);
  CComPtr<ICondition> run = Condition(factory.get(), 0);
  ASSERT_TRUE(run);
  struct Case {
    const char* what;
    VARIANT value;
    HRESULT expected;
  };
  VARIANT three;
  VariantInit(&three);
  three.vt = VT_I4;
  three.lVal = 3;
  // A plain copy is enough for a VT_I4, which owns no memory, and neither variant needs clearing.
  VARIANT four = three;
  four.lVal = 4;
  const Case cases[] = {
      {"3", three, S_OK},
      {"3 as a text", TextArg(u"3"), S_OK},
      {"4", four, E_INVALIDARG},
      {"no number", TextArg(u"passed"), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    VARIANT value = c.value;
    EXPECT_EQ(run->put_Value(value), c.expected) << c.what;
    VariantClear(&value);
  }
  // The 3 from the accepted cases is still there: the refused 4 and "passed" came later and
  // changed nothing.
  EXPECT_EQ(FieldText(run.get(), u"CN_VALUE"), u"3");

  CComPtr<ICondition> other = Condition(factory.get(), 1);
  ASSERT_TRUE(other);
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(other->get_Value(&value), ProductHResult(1442));
  // Starts at 7 so that the 0 found below proves that get_Type writes its out parameter even when
  // it fails.
  SHORT type = 7;
  EXPECT_EQ(other->get_Type(&type), ProductHResult(1442));
  EXPECT_EQ(type, 0);
  EXPECT_EQ(other->put_Value(three), ProductHResult(1442));
}

TEST_F(Conditions, OnlyTheEmptyFilterLists) {
  CComPtr<IConditionFactory> factory = Of(5);
  ASSERT_TRUE(factory);
  CComPtr<IList> list;
  BSTR empty = SysAllocString(u"[EMPTY]");
  // The text "[EMPTY]" is accepted but gives a list without items, although test set 5 holds two
  // conditions. A null filter is what lists them.
  ASSERT_EQ(factory->NewList(empty, &list), S_OK);
  SysFreeString(empty);
  EXPECT_TRUE(Ids(list.get()).empty());
  BSTR filter = SysAllocString(u"[Filter]{CN_TYPE:1}");
  IList* refused = reinterpret_cast<IList*>(factory.get());  // what the slot held before
  TakeThreadErrorDescription();
  EXPECT_EQ(factory->NewList(filter, &refused), ProductHResult(1221));
  SysFreeString(filter);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Filter must be empty for conditions list.");
}

TEST_F(Conditions, ConditionsOfTwoTestSetsWithOneNumberStayApart) {
  CComPtr<IConditionFactory> five = Of(5);
  CComPtr<IConditionFactory> ten = Of(10);
  ASSERT_TRUE(five && ten);
  CComPtr<IDispatch> added;
  VARIANT data = ArrayOf({1, u"8~1", u"8~2", 1});
  ASSERT_EQ(ten->AddItem(data, &added), S_OK);
  VariantClear(&data);
  // Test set 10 has no conditions, so its first one gets 0, a number that test set 5 already uses.
  EXPECT_EQ(FieldText(added.get(), u"CN_COND_ID"), u"0");
  // Both factories are asked for number 0 and each must answer with its own condition. A lookup
  // shared by number alone would give the same source twice.
  EXPECT_EQ(Read(Condition(five.get(), 0).get(), &ICondition::get_Source), u"3~1");
  EXPECT_EQ(Read(Condition(ten.get(), 0).get(), &ICondition::get_Source), u"8~1");
}

TEST_F(Conditions, SaveWritesTheConditionsIntoTheTestSetAndPostsIt) {
  CComPtr<IConditionFactory> factory = Of(5);
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> added;
  VARIANT data = ArrayOf({1, u"9~1", u"9~2", 2, u"new"});
  ASSERT_EQ(factory->AddItem(data, &added), S_OK);
  VariantClear(&data);
  ASSERT_EQ(factory->RemoveItem(Key(0)), S_OK);
  // Counted right before Save(), so the difference of one belongs to Save() and not to the
  // addition or the removal.
  const std::size_t posts = Sent(u"PostTestSet").size();
  ASSERT_EQ(factory->Save(), S_OK);
  ASSERT_EQ(Sent(u"PostTestSet").size(), posts + 1);
  EXPECT_EQ(Record(Sent(u"PostTestSet").back()).Get(u"METHOD").Str(), u"POST");
  // The conditions are kept as text in the test set's CY_DESCRIPTION column, one record each, and
  // are read back here record by record until ReadRecord() no longer answers 1.
  CFrec saved{CBstr(requests_->Stored(u"CYCLE", 5, u"CY_DESCRIPTION"))};
  std::vector<std::u16string> numbers;
  while (saved.ReadRecord() == 1) {
    numbers.push_back(saved.Get(u"CN_COND_ID").Str());
    EXPECT_EQ(saved.Get(u"CN_TYPE").Str(), u"1");
  }
  // 4 was loaded, 5 was added and 0 was removed. The remaining conditions keep their numbers
  // instead of being counted anew from 0.
  EXPECT_EQ(numbers, (std::vector<std::u16string>{u"4", u"5"}));

  // Everything removed: the test set keeps no conditions.
  ASSERT_EQ(factory->RemoveItem(Key(4)), S_OK);
  ASSERT_EQ(factory->RemoveItem(Key(5)), S_OK);
  ASSERT_EQ(factory->Save(), S_OK);
  // With nothing left an empty text is stored, not the "[EMPTY]" that loading also understands,
  // and the post still goes out.
  EXPECT_EQ(requests_->Stored(u"CYCLE", 5, u"CY_DESCRIPTION"), u"");
  EXPECT_EQ(Sent(u"PostTestSet").size(), posts + 2);
}

}  // namespace
}  // namespace qv::testing
