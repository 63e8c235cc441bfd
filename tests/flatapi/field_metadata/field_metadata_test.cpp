// The field metadata's own rules, without a server: the order of items,
// calculated items, the partner fields of releases and cycles, linked
// objects, the provider's validation and the events of a post.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flatapi/field_metadata/data_provider.h"
#include "flatapi/field_metadata/fields_metadata.h"
#include "flatapi/field_metadata/rw_field_metadata.h"
#include "flatapi/field_metadata/value_to_text.h"

namespace qv::flatapi {
namespace {

// Builds field items in memory and checks how they sort, are looked up, take a posted value and
// turn into text. Each list is filled from name and label pairs, all given type 5, and items are
// then fetched by position or by name. Where a test is about events, it attaches the item to a
// provider itself, registers its listeners or observers, and only then changes the item, because
// they record just what reaches them. The outcome is read from two sides: the item's own state and
// what the provider passed on.
std::vector<TCalcFieldInfo> Calculated(std::initializer_list<std::pair<const char*, const char*>> names) {
  std::vector<TCalcFieldInfo> descriptions;
  for (const auto& [name, label] : names) descriptions.push_back({name, label, 5, {}});
  return descriptions;
}

// Keeps the indexes in the order they are reported, so a test can check the sequence and any
// repeats, not just which fields were told.
class Recorder : public TQvProviderObserver {
 public:
  void FieldChanged(TQvDataProvider&, int index) override { told.push_back(index); }
  std::vector<int> told;
};

TEST(FieldMetadataOrder, RequiredItemsFirstThenLabelsWithoutRegardToCase) {
  TQvFieldsMetaData list;
  list.AddCalculated(Calculated({{"A", "alpha"}, {"B", "Beta"}, {"C", "ALPHA"}, {"D", "zulu"}}));
  // By label "zulu" would come last. Being required puts it ahead of "alpha", which is why the
  // pair {3, 0} expects -1 and {0, 3} expects 1.
  list.Items(3)->SetRequired(true);
  struct Case {
    int left, right, sign;
  } cases[] = {{0, 1, -1}, {1, 0, 1}, {0, 2, 0}, {3, 0, -1}, {0, 3, 1}};
  for (const Case& c : cases) {
    const int result = list.Items(c.left)->Compare(*list.Items(c.right));
    // Only the sign counts here, so any size of result is reduced to -1, 0 or 1: a result of 7
    // gives 1 - 0 = 1, and -2 gives 0 - 1 = -1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.left << " vs " << c.right;
  }
  // Hidden, a required item is not required and sorts by its label again.
  list.Items(3)->SetVisible(false);
  EXPECT_FALSE(list.Items(3)->IsRequired());
  EXPECT_GT(list.Items(3)->Compare(*list.Items(0)), 0);
}

TEST(FieldMetadataOrder, WorkflowItemsOrderByOrderThenLinkThenBase) {
  TRWFieldsMetaData rw;
  rw.AddCalculated(Calculated({{"A", "alpha"}, {"B", "beta"}}));
  TQvFieldsMetaData plain;
  plain.AddCalculated(Calculated({{"P", "aaa"}}));
  // Order and the linked object are reached through the derived type. The cast gives null if the
  // list made plain items, and the assertion below stops the test before either pointer is used.
  auto* a = dynamic_cast<TRWFieldMetaData*>(rw.Items(0));
  auto* b = dynamic_cast<TRWFieldMetaData*>(rw.Items(1));
  ASSERT_TRUE(a && b);
  // These two serve only as distinct addresses to link to; their values are never read. Which of
  // them lies lower is not fixed, so the table works out the expected sign with std::less, which
  // orders unrelated pointers reliably where a bare < need not.
  int first = 0;
  int second = 0;
  struct Case {
    const char* name;
    int orderA, orderB;
    void* linkA;
    void* linkB;
    const TQvFieldMetaData* other;
    int sign;
  } cases[] = {
      {"lower order first", 1, 2, nullptr, nullptr, b, -1},
      {"higher order after", 3, 2, nullptr, nullptr, b, 1},
      {"same order: the lower address first", 0, 0, &first, &second, b,
       std::less<const void*>()(&first, &second) ? -1 : 1},
      {"same order and link: by label", 0, 0, &first, &first, b, -1},
      {"against a plain item: its own order", 7, 0, nullptr, nullptr, plain.Items(0), 1},
      {"against a plain item: a negative order", -2, 0, nullptr, nullptr, plain.Items(0), -1},
      {"against a plain item: linked sorts after", 0, 0, &first, nullptr, plain.Items(0), 1},
      {"against a plain item: unlinked by label", 0, 0, nullptr, nullptr, plain.Items(0), 1},
  };
  for (const Case& c : cases) {
    // The same two items serve every row, so all four settings are written each time; otherwise a
    // link or order from an earlier row would decide a later one.
    a->Order = c.orderA;
    b->Order = c.orderB;
    a->SetLinkedObject(c.linkA);
    b->SetLinkedObject(c.linkB);
    const int result = a->Compare(*c.other);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.name;
  }
  a->Order = 7;
  // Against a plain item the order itself comes back, not just its sign.
  EXPECT_EQ(a->Compare(*plain.Items(0)), 7);
}

TEST(FieldMetadataList, FindsByNameInAnyCaseAndCountsPositions) {
  TRWFieldsMetaData list;
  list.AddCalculated(Calculated({{"BG_SUMMARY", "Summary"}, {"BG_STATUS", "Status"}}));
  ASSERT_EQ(list.Count(), 2);
  // Compares pointers: the search must hand out the list's own item, not an equal copy.
  EXPECT_EQ(list.Find("bg_status"), list.Items(1));
  EXPECT_EQ(list.Find("BG_STATUS")->Index(), 1);
  EXPECT_EQ(list.Find("BG_NONE"), nullptr);
  // With two items the valid positions are 0 and 1; one past the end and a negative one both give
  // null.
  EXPECT_EQ(list.Items(2), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
  // A calculated item: the description's name, label and type; active,
  // visible, read-only.
  const TQvFieldMetaData& item = *list.Items(0);
  EXPECT_EQ(item.Label(), "Summary");
  EXPECT_EQ(item.FieldType(), 5);
  EXPECT_TRUE(item.Calculated());
  EXPECT_TRUE(item.IsActive());
  EXPECT_TRUE(item.IsVisible());
  EXPECT_TRUE(item.IsReadOnly());
  EXPECT_NE(dynamic_cast<const TRWFieldMetaData*>(&item), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(FieldMetadataList, ALinkedObjectChangeTellsTheProvidersListenersBeforeItIsStored) {
  TQvDataProvider provider(std::make_unique<TRWFieldsMetaData>());
  provider.MetaData().AddCalculated(Calculated({{"X", "x"}}));
  auto* item = dynamic_cast<TRWFieldMetaData*>(provider.MetaData().Items(0));
  ASSERT_TRUE(item);
  item->SetProvider(&provider);
  int control = 0;
  std::vector<void*> seen;
  // Reads the link during the notification, so what is stored shows whether the old or the new
  // object was in place at that moment.
  provider.AddChangeListener([&](TQvDataProvider&) { seen.push_back(item->LinkedObject()); });
  item->SetLinkedObject(&control);
  // One call, with the old null still in place. A listener that needs the new object has to read
  // it after the call.
  EXPECT_EQ(seen, std::vector<void*>{nullptr});
  EXPECT_EQ(item->LinkedObject(), &control);
  EXPECT_TRUE(provider.FieldsChanged());
  // Masked, so other change bits may be set without failing the test.
  EXPECT_EQ(item->Changes() & TQvFieldMetaData::kLinkedObjectChanged, TQvFieldMetaData::kLinkedObjectChanged);
  // Linking the same object again is no change, and the listeners are not called a second time.
  item->SetLinkedObject(&control);
  EXPECT_EQ(seen.size(), 1u);
}

TEST(FieldMetadataPost, PostingAReleaseOrCycleMakesItsPartnerReadAgain) {
  // The expected indexes start with the posted field, followed by its partner if it has one.
  struct Case {
    const char* posted;
    std::vector<int> told;
  } cases[] = {
      {"BG_TARGET_REL", {0, 1}},      {"bg_target_rcyc", {1, 0}}, {"BG_DETECTED_IN_REL", {4, 5}},
      {"BG_DETECTED_IN_RCYC", {5, 4}}, {"RQ_TARGET_REL", {6, 7}},  {"BG_SUMMARY", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posted);
    TQvDataProvider provider(std::make_unique<TQvFieldsMetaData>());
    TQvFieldsMetaData& list = provider.MetaData();
    list.AddCalculated(Calculated({{"BG_TARGET_REL", "r"},
                                   {"BG_TARGET_RCYC", "c"},
                                   {"BG_SUMMARY", "s"},
                                   {"BG_STATUS", "t"},
                                   {"BG_DETECTED_IN_REL", "d"},
                                   {"BG_DETECTED_IN_RCYC", "e"},
                                   {"RQ_TARGET_REL", "q"},
                                   {"RQ_TARGET_RCYC", "w"}}));
    for (int i = 0; i < list.Count(); ++i) {
      list.Items(i)->SetProvider(&provider);
      // Every item starts as loaded, so a cleared mark afterwards can only come from the post.
      list.Items(i)->SetValueLoaded(true);
    }
    Recorder recorder;
    provider.AddObserver(&recorder);
    TQvFieldMetaData* item = list.Find(c.posted);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->SetValue(Variant::Int(12)));
    EXPECT_EQ(recorder.told, c.told);
    for (int i = 0; i < list.Count(); ++i) {
      // For "bg_target_rcyc" the expected list is {1, 0}, so only item 0 must lose its loaded
      // mark. "BG_SUMMARY" has a single entry; the size test then keeps told[1] from being read,
      // and all items must stay loaded.
      const bool reread = i != item->Index() && c.told.size() == 2 && i == c.told[1];
      EXPECT_EQ(list.Items(i)->ValueLoaded(), !reread) << i;
    }
    EXPECT_TRUE(item->Posted());
    EXPECT_EQ(item->Value().AsInt(), 12);
    EXPECT_EQ(provider.EditState(), TQvDataProvider::kEditing);
  }
}

TEST(FieldMetadataPost, TheValidationHookRefusesBeforeAnythingChanges) {
  TQvDataProvider provider(std::make_unique<TQvFieldsMetaData>());
  provider.MetaData().AddCalculated(Calculated({{"A", "a"}, {"B", "b"}}));
  // The second item is used so that the expected index is 1 and cannot be mistaken for a default
  // zero.
  TQvFieldMetaData& item = *provider.MetaData().Items(1);
  item.SetProvider(&provider);
  std::vector<std::string> events;
  item.OnChange = [&](TQvFieldMetaData& sender) { events.push_back("change " + sender.Name()); };
  Recorder recorder;
  provider.AddObserver(&recorder);
  std::vector<std::pair<int, std::string>> asked;
  provider.SetValidateHook([&](int index, const Variant& value, bool& allow) {
    // Noted before the answer is given, so refused values are counted as well.
    asked.emplace_back(index, value.AsText());
    allow = value.AsText() != "no";
  });
  EXPECT_FALSE(item.SetValue(Variant::Text("no")));
  EXPECT_TRUE(item.Value().IsEmpty());
  EXPECT_FALSE(item.Posted());
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(recorder.told.empty());
  EXPECT_EQ(provider.EditState(), TQvDataProvider::kBrowsing);
  // Accepted: the change event first, then the observers.
  provider.RemoveObserver(&recorder);
  // Writes into the same vector as the item's change event; one shared sequence is what makes the
  // order between the two visible. Its pointer must be set before the next post.
  struct Ordered : TQvProviderObserver {
    std::vector<std::string>* events;
    void FieldChanged(TQvDataProvider&, int index) override { events->push_back("told " + std::to_string(index)); }
  } ordered;
  ordered.events = &events;
  provider.AddObserver(&ordered);
  EXPECT_TRUE(item.SetValue(Variant::Text("yes")));
  EXPECT_EQ(events, (std::vector<std::string>{"change B", "told 1"}));
  EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>{{1, "no"}, {1, "yes"}}));
  // An item of no list is not asked about.
  TQvFieldMetaData loose;
  loose.SetProvider(&provider);
  // The hook turns down this very text, so success shows that it was passed by.
  EXPECT_TRUE(loose.SetValue(Variant::Text("no")));
  EXPECT_EQ(asked.size(), 2u);
}

TEST(FieldMetadataPost, TheNotInTypeMarkGoesWhenTheFieldComesBackIntoTheType) {
  TQvFieldsMetaData list;
  list.AddCalculated(Calculated({{"A", "a"}}));
  TQvFieldMetaData& item = *list.Items(0);
  // The post succeeds without a provider. The mark is an ordinary text value, "-----", and leaving
  // the type does not alter it.
  ASSERT_TRUE(item.SetValue(Variant::Text(TQvFieldMetaData::kNotInType)));
  item.SetActiveInType(false);
  EXPECT_EQ(item.Value().AsText(), "-----");
  item.SetActiveInType(true);
  EXPECT_EQ(item.Value().AsText(), "");
  // Only the mark is cleared on activation; any other text, such as this one, survives it.
  ASSERT_TRUE(item.SetValue(Variant::Text("kept")));
  item.SetActiveInType(true);
  EXPECT_EQ(item.Value().AsText(), "kept");
}

TEST(FieldMetadataText, PlainValuesConvertTheStandardWay) {
  struct Case {
    const char* name;
    Variant value;
    std::string text;
  } cases[] = {
      {"empty", Variant(), ""},
      {"an integer", Variant::Int(42), "42"},
      {"a text", Variant::Text("Open"), "Open"},
      {"no object", Variant::Object(nullptr), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueToText(c.value.Raw(), false), c.text) << c.name;
    // The second argument makes no difference for these values.
    EXPECT_EQ(ValueToText(c.value.Raw(), true), c.text) << c.name;
  }
  VARIANT null;
  VariantInit(&null);
  // VT_NULL is a different type from the VT_EMPTY that VariantInit sets, and needs no payload, so
  // setting the type is enough.
  null.vt = VT_NULL;
  EXPECT_EQ(ValueToText(null, false), "");
}

}  // namespace
}  // namespace qv::flatapi
