// The breakdown types section: its rows and their KPI types, new breakdown
// types and their temporary ids, the name rules, the collections of the
// customization and of one KPI type, and the commit text.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "client/core/records/frec.h"
#include "client/entities/customization/breakdown/breakdown_types.h"
#include "client/entities/customization/section_data.h"
#include "platform/automation/bstr.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::customization::CCustomizationBreakdownTypes;
using qv::customization::HeaderConvention;
using qv::customization::SectionRow;
using qv::testing::NewPropertyObject;
using qv::testing::ProductErrorOf;
using qv::testing::ScriptedObject;

// A customization whose KPITypes section knows the KPI types 10 "Defect
// trend" and 20 "Open defects".
class KPITypesService final : public qv::testing::FakeCustomization {
 public:
  // Builds three layers of scripted objects: one object for each KPI type, a KPITypes object that
  // finds them by id, and a customization object whose KPITypes member returns that one. A
  // breakdown row reaches its KPI type along this path, so an id that is not in types_ is one the
  // section cannot resolve.
  KPITypesService() {
    for (const auto& [id, name] : {std::pair<LONG, const char16_t*>{10, u"Defect trend"}, {20, u"Open defects"}}) {
      auto* type = new ScriptedObject();
      // The AddRef here and the Release after the hand-over bracket the step in which CComPtr
      // takes its own reference, so afterwards the map entry is what keeps the object alive.
      type->AddRef();
      // The id and name are copied because the getters below run long after this loop has ended;
      // they capture these copies by value.
      const LONG kept = id;
      const std::u16string label = name;
      type->members[u"ID"] = [kept](const std::vector<VARIANT>&, VARIANT* result) {
        result->vt = VT_I4;
        result->lVal = kept;
        return S_OK;
      };
      type->members[u"Name"] = [label](const std::vector<VARIANT>&, VARIANT* result) {
        CBstr(label).CopyToVariant(result);
        return S_OK;
      };
      types_[id] = CComPtr<IDispatch>(type);
      type->Release();
    }
    auto* kpiTypes = new ScriptedObject();
    // Answers from types_ at the time of the call: id 10 gives the "Defect trend" object with a
    // reference added for the caller, while id 99 gives E_INVALIDARG and leaves the result
    // untouched.
    kpiTypes->members[u"KPITypeByID"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
      const auto found = types_.find(args.at(0).lVal);
      if (found == types_.end()) return E_INVALIDARG;
      result->vt = VT_DISPATCH;
      result->pdispVal = found->second.get();
      result->pdispVal->AddRef();
      return S_OK;
    };
    kpiTypes->AddRef();
    kpiTypes_ = CComPtr<IDispatch>(kpiTypes);
    kpiTypes->Release();
    auto* customization = new ScriptedObject();
    customization->members[u"KPITypes"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
      result->vt = VT_DISPATCH;
      result->pdispVal = kpiTypes_.get();
      result->pdispVal->AddRef();
      return S_OK;
    };
    customization->AddRef();
    object_ = CComPtr<IDispatch>(customization);
    customization->Release();
  }
  // The caller receives a counted reference and must release it, as with the objects the scripted
  // members return.
  HRESULT QueryDispatch(IDispatch** customization) override {
    *customization = object_.get();
    (*customization)->AddRef();
    return S_OK;
  }
  // Returns a borrowed pointer without adding a reference. Only 10 and 20 are valid here, since
  // at() throws for any other id.
  IDispatch* Type(LONG id) { return types_.at(id).get(); }

 private:
  // The scripted members read these fields through a captured this, so they may be called only
  // while the service lives.
  std::map<LONG, CComPtr<IDispatch>> types_;
  CComPtr<IDispatch> kpiTypes_;
  CComPtr<IDispatch> object_;
};

// First in the program, so that no other breakdown type was made before
// (ctest runs each test in a program of its own).
TEST(BreakdownTypeIds, TheFirstTwoOfAProgramAreMinusOneAndMinusTwo) {
  CComPtr<ICustomizationBreakdownType> first;
  CComPtr<ICustomizationBreakdownType> second;
  ASSERT_EQ(CCustomizationBreakdownType::Create(CBstr(u"a"), nullptr, &first), S_OK);
  ASSERT_EQ(CCustomizationBreakdownType::Create(CBstr(u"b"), nullptr, &second), S_OK);
  // Both start at 0, a value neither expectation accepts, so a get_ID that wrote nothing would
  // fail the test.
  LONG a = 0, b = 0;
  first->get_ID(&a);
  second->get_ID(&b);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -2);
}

// The order of the header in the loaded text. The commit text has an order of its own: it puts
// KPIBT_KPIT_ID second and adds KPI_TYPE_NAME, so the two lists must not be merged.
const std::vector<std::u16string> kColumns = {u"KPIBT_ID",          u"KPIBT_NAME",
                                              u"KPIBT_KPIT_ID",     u"KPIBT_DEFAULT_GRAPH_LAYOUT",
                                              u"KPIBT_FILTER",      u"KPIBT_GROUP_BY_SF_COLUMN_NAME",
                                              u"KPIBT_FUNCTION_NAME", u"KPIBT_FUNCTION_FIELD",
                                              u"KPIBT_ENABLED"};

// Only the four values that the tests vary are parameters. The names must match kColumns, since a
// row is a list of column and value pairs.
SectionRow Row(const char16_t* id, const char16_t* name, const char16_t* kpiType, const char16_t* enabled) {
  return {{u"KPIBT_ID", id},           {u"KPIBT_NAME", name},         {u"KPIBT_KPIT_ID", kpiType},
          {u"KPIBT_DEFAULT_GRAPH_LAYOUT", u"pie"}, {u"KPIBT_FILTER", u"[Filter]"}, {u"KPIBT_GROUP_BY_SF_COLUMN_NAME", u"BG_STATUS"},
          {u"KPIBT_FUNCTION_NAME", u"COUNT"}, {u"KPIBT_FUNCTION_FIELD", u"BG_BUG_ID"}, {u"KPIBT_ENABLED", enabled}};
}

// Writes the rows under a named header and then wraps that data as a section text. LoadFromSection
// needs the wrapping: a bare text such as "nothing" is refused with 9203.
CBstr Text(const std::vector<SectionRow>& rows) {
  return qv::customization::WriteSectionText(CBstr(u"bt-1"),
                                             qv::customization::WriteSectionData(kColumns, rows, HeaderConvention::kNamed));
}

class BreakdownTypes : public ::testing::Test {
 protected:
  // The service is bound before the load because the rows' KPI types are looked up through it. The
  // three rows differ on purpose: row 1 is plain, row 2 names the unknown KPI type 99, and row 3
  // has a lower-case "y", which loads as not enabled.
  void SetUp() override {
    section_->BindService(service_);
    ASSERT_EQ(section_->LoadFromSection(Text({Row(u"1", u"By status", u"10", u"Y"), Row(u"2", u"Lost", u"99", u"Y"),
                                              Row(u"3", u"By owner", u"20", u"y")})),
              S_OK);
  }

  // With null this gives the customization's collection over all KPI types; with a KPI type it
  // gives the one limited to that type. The result is empty if the section returned no object.
  CComPtr<ICustomizationBreakdownTypes> Collection(IDispatch* kpiType) {
    CComPtr<IDispatch> object;
    if (kpiType) {
      EXPECT_EQ(section_->KPITypeCollection(kpiType, &object), S_OK);
    } else {
      EXPECT_EQ(section_->QueryDispatch(&object), S_OK);
    }
    CComPtr<ICustomizationBreakdownTypes> collection;
    if (object) object->QueryInterface(IID_ICustomizationBreakdownTypes, reinterpret_cast<void**>(&collection));
    return collection;
  }
  // Reads the names in list order, so the tests check order as well as content. The list counts
  // from 1, which is why the loop runs from 1 up to and including count.
  std::vector<std::u16string> Names(ICustomizationBreakdownTypes* collection) {
    CComPtr<IList> list;
    EXPECT_EQ(collection->get_BreakdownTypes(&list), S_OK);
    std::vector<std::u16string> names;
    LONG count = 0;
    if (list) list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<ICustomizationBreakdownType> type;
      item.pdispVal->QueryInterface(IID_ICustomizationBreakdownType, reinterpret_cast<void**>(&type));
      BSTR name = nullptr;
      type->get_Name(&name);
      names.emplace_back(qv::BstrView(name));
      // The getter's string belongs to the caller; it is freed only after emplace_back has copied
      // the characters.
      SysFreeString(name);
      // Drops the reference held by the VARIANT. The type pointer has its own from QueryInterface.
      VariantClear(&item);
    }
    return names;
  }
  // EXPECT_EQ does not stop the test, so a failed add returns an empty pointer and the caller has
  // to check it before use where failure is possible.
  CComPtr<ICustomizationBreakdownType> Add(ICustomizationBreakdownTypes* collection, const char16_t* name) {
    CComPtr<IDispatch> made;
    BSTR text = qv::AllocBstr(name);
    EXPECT_EQ(collection->AddBreakdownType(text, &made), S_OK);
    SysFreeString(text);
    CComPtr<ICustomizationBreakdownType> type;
    if (made) made->QueryInterface(IID_ICustomizationBreakdownType, reinterpret_cast<void**>(&type));
    return type;
  }
  // Takes the getter as a member pointer, so one helper serves Enabled, Updated, New and Deleted.
  // The value starts as true so that a getter which returns S_OK without writing makes an
  // EXPECT_FALSE fail.
  static bool Flag(HRESULT (ICustomizationBreakdownType::*getter)(VARIANT_BOOL*), ICustomizationBreakdownType* type) {
    VARIANT_BOOL value = VARIANT_TRUE;
    EXPECT_EQ((type->*getter)(&value), S_OK);
    return value != VARIANT_FALSE;
  }

  // The section does not keep the service alive: NamesAreChecked resets this pointer and then
  // expects the section to find the customization gone.
  std::shared_ptr<KPITypesService> service_ = std::make_shared<KPITypesService>();
  std::shared_ptr<CCustomizationBreakdownTypes> section_ = std::make_shared<CCustomizationBreakdownTypes>();
};

TEST_F(BreakdownTypes, RowsLoadWithTheirKPITypesAndNoChange) {
  const auto all = Collection(nullptr);
  // The row whose KPI type the KPITypes section does not know is skipped.
  EXPECT_EQ(Names(all.get()), (std::vector<std::u16string>{u"By status", u"By owner"}));
  EXPECT_EQ(Names(Collection(service_->Type(20)).get()), std::vector<std::u16string>{u"By owner"});

  CComPtr<IList> list;
  ASSERT_EQ(all->get_BreakdownTypes(&list), S_OK);
  VARIANT item;
  VariantInit(&item);
  ASSERT_EQ(list->get_Item(1, &item), S_OK);
  CComPtr<ICustomizationBreakdownType> first;
  item.pdispVal->QueryInterface(IID_ICustomizationBreakdownType, reinterpret_cast<void**>(&first));
  VariantClear(&item);
  LONG id = 0;
  ASSERT_EQ(first->get_ID(&id), S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_TRUE(Flag(&ICustomizationBreakdownType::get_Enabled, first.get()));
  EXPECT_FALSE(Flag(&ICustomizationBreakdownType::get_Updated, first.get()));
  EXPECT_FALSE(Flag(&ICustomizationBreakdownType::get_New, first.get()));
  EXPECT_FALSE(Flag(&ICustomizationBreakdownType::get_Deleted, first.get()));
  CComPtr<IDispatch> kpiType;
  ASSERT_EQ(first->get_KPIType(&kpiType), S_OK);
  // Compares pointers, not ids: the breakdown type must hand out the very object that the KPITypes
  // section returned.
  EXPECT_EQ(kpiType.get(), service_->Type(10));
  BSTR text = nullptr;
  ASSERT_EQ(first->get_GroupByColumnName(&text), S_OK);
  EXPECT_EQ(qv::BstrView(text), u"BG_STATUS");
  SysFreeString(text);

  // Starts non-empty, so the check below proves that GetChanges cleared the text when there was
  // nothing to commit.
  CBstr changes(u"x");
  ASSERT_EQ(section_->GetChanges(changes), S_OK);
  EXPECT_TRUE(changes.IsEmpty());

  // No record: 9203; a DATA without a header keeps what was loaded.
  EXPECT_EQ(HRESULT_CODE(section_->LoadFromSection(CBstr(u"nothing"))), 9203);
  EXPECT_EQ(section_->LoadFromSection(qv::customization::WriteSectionText(CBstr(u"bt-2"), CBstr())), S_OK);
  // Asked through the collection obtained before both reloads. The 2 is the three loaded rows less
  // the one with KPI type 99.
  EXPECT_EQ(Names(all.get()).size(), 2u);
}

TEST_F(BreakdownTypes, NewBreakdownTypesTakeTheNextNegativeIds) {
  const auto trend = Collection(service_->Type(10));
  const auto first = Add(trend.get(), u"By severity");
  const auto second = Add(trend.get(), u"By priority");
  ASSERT_TRUE(first && second);
  LONG a = 0, b = 0;
  first->get_ID(&a);
  second->get_ID(&b);
  // Only the sign is checked, since the ids count down over the whole program and other tests may
  // already have used some. The second must then follow directly: if a is -3, b is -4.
  EXPECT_LT(a, 0);
  EXPECT_EQ(b, a - 1);
  EXPECT_TRUE(Flag(&ICustomizationBreakdownType::get_New, first.get()));
  // Giving a new breakdown type its name at creation does not count as an update; New and Updated
  // are separate flags.
  EXPECT_FALSE(Flag(&ICustomizationBreakdownType::get_Updated, first.get()));

  // Added through the KPI type's collection, listed by the customization's
  // and by that KPI type's, not by another's.
  EXPECT_EQ(Names(Collection(nullptr).get()),
            (std::vector<std::u16string>{u"By status", u"By owner", u"By severity", u"By priority"}));
  // The loaded row comes first and the added ones follow in the order they were added.
  EXPECT_EQ(Names(trend.get()), (std::vector<std::u16string>{u"By status", u"By severity", u"By priority"}));
  EXPECT_EQ(Names(Collection(service_->Type(20)).get()), std::vector<std::u16string>{u"By owner"});

  // Ids made on several threads at once are all different.
  std::vector<std::vector<LONG>> made(4);
  std::vector<std::thread> threads;
  // Each thread appends only to its own inner vector, and the outer one keeps its four elements,
  // so the references stay valid and the test needs no lock. What the threads share is the
  // collection and the id counter behind it.
  for (auto& ids : made) {
    threads.emplace_back([&ids, &trend] {
      for (int i = 0; i < 50; ++i) {
        CComPtr<IDispatch> item;
        BSTR name = qv::AllocBstr(u"n");
        trend->AddBreakdownType(name, &item);
        SysFreeString(name);
        CComPtr<ICustomizationBreakdownType> type;
        item->QueryInterface(IID_ICustomizationBreakdownType, reinterpret_cast<void**>(&type));
        LONG id = 0;
        type->get_ID(&id);
        ids.push_back(id);
      }
    });
  }
  // All threads must have ended before their vectors are read.
  for (auto& thread : threads) thread.join();
  std::set<LONG> distinct;
  for (const auto& ids : made) distinct.insert(ids.begin(), ids.end());
  // 4 threads with 50 additions each make 200 ids; an id given out twice would shrink the set.
  EXPECT_EQ(distinct.size(), 200u);
  // The last element of the set is the largest new id. Ids only go down, so even that one lies
  // below b: with b at -2, the 200 ids would run from -3 to -202.
  EXPECT_LT(*distinct.rbegin(), b);
}

TEST_F(BreakdownTypes, NamesAreChecked) {
  const auto trend = Collection(service_->Type(10));
  CComPtr<IDispatch> none;
  // Kept until the end of the test, because the same three blanks are later given to put_Name,
  // which accepts them.
  BSTR blank = qv::AllocBstr(u"   ");
  EXPECT_EQ(HRESULT_CODE(trend->AddBreakdownType(blank, &none)), 9204);
  EXPECT_FALSE(none);
  // The customization's own collection has no KPI type to give one.
  BSTR name = qv::AllocBstr(u"Orphan");
  EXPECT_EQ(Collection(nullptr)->AddBreakdownType(name, &none), E_INVALIDARG);
  SysFreeString(name);
  VARIANT nothing;
  VariantInit(&nothing);
  EXPECT_EQ(trend->RemoveBreakdownType(nothing), E_NOTIMPL);

  const auto type = Add(trend.get(), u"Fine");
  // One name for each forbidden character: a backslash inside, a caret at the end and an asterisk
  // alone.
  for (const char16_t* bad : {u"a\\b", u"up^", u"*"}) {
    BSTR text = qv::AllocBstr(bad);
    // The call sits inside ProductErrorOf so that its error is read before another call can
    // replace it. Both the number and the message are compared.
    EXPECT_EQ(ProductErrorOf(type->put_Name(text)),
              std::make_pair(1305u, std::u16string(u"The characters \\^* are not allowed.")));
    SysFreeString(text);
  }
  BSTR empty = qv::AllocBstr(u"");
  EXPECT_EQ(ProductErrorOf(type->put_Name(empty)),
            std::make_pair(1309u, std::u16string(u"New name may not be a blank string.")));
  SysFreeString(empty);
  // Four refused names must have left the type unmarked, otherwise it would count as changed
  // without any change.
  EXPECT_FALSE(Flag(&ICustomizationBreakdownType::get_Updated, type.get()));
  // Blanks alone are refused by AddBreakdownType, not by put_Name.
  EXPECT_EQ(type->put_Name(blank), S_OK);
  EXPECT_TRUE(Flag(&ICustomizationBreakdownType::get_Updated, type.get()));
  SysFreeString(blank);

  // Once the project's customization is gone, nothing is added.
  service_.reset();
  // The collection and its section still exist here; only the service is gone, and the add must
  // report that as 5010.
  BSTR late = qv::AllocBstr(u"Late");
  EXPECT_EQ(ProductErrorOf(trend->AddBreakdownType(late, &none)),
            std::make_pair(5010u, std::u16string(u"Invalid project data pointer.")));
  SysFreeString(late);
}

// "By status" stays untouched and must not appear in the text, so exactly two records are
// expected: the changed row 3 and then the new type.
TEST_F(BreakdownTypes, TheCommitTextHoldsTheNewChangedAndDeletedOnesInOrder) {
  const auto all = Collection(nullptr);
  CComPtr<IList> list;
  ASSERT_EQ(all->get_BreakdownTypes(&list), S_OK);
  VARIANT item;
  VariantInit(&item);
  // Position 2 holds row 3, since row 2 with its unknown KPI type never entered the list.
  ASSERT_EQ(list->get_Item(2, &item), S_OK);  // "By owner", KPI type 20
  CComPtr<ICustomizationBreakdownType> owner;
  item.pdispVal->QueryInterface(IID_ICustomizationBreakdownType, reinterpret_cast<void**>(&owner));
  VariantClear(&item);
  // A real change, because this row loaded as not enabled.
  ASSERT_EQ(owner->put_Enabled(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(Flag(&ICustomizationBreakdownType::get_Updated, owner.get()));
  const auto added = Add(Collection(service_->Type(10)).get(), u"By severity");
  LONG addedId = 0;
  added->get_ID(&addedId);
  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(section_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);

  CBstr changes;
  ASSERT_EQ(section_->GetChanges(changes), S_OK);
  CFrec records(changes);
  // ReadRecord returns 1 when it has read a record and 0 at the end of the text.
  ASSERT_EQ(records.ReadRecord(), 1);
  std::vector<std::u16string> names;
  // Names are collected by position, which pins the field order of the commit text. "Updated"
  // closes this record, with no New or Deleted field, since a flag is written only when it is set.
  for (int i = 0; i < records.GetCount(); ++i) names.push_back(records.GetNameAt(i).Str());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"KPIBT_ID", u"KPIBT_KPIT_ID", u"KPIBT_NAME", u"KPIBT_FILTER",
                                                 u"KPIBT_GROUP_BY_SF_COLUMN_NAME", u"KPIBT_FUNCTION_NAME",
                                                 u"KPIBT_FUNCTION_FIELD", u"KPIBT_DEFAULT_GRAPH_LAYOUT",
                                                 u"KPIBT_ENABLED", u"KPI_TYPE_NAME", u"Updated"}));
  EXPECT_EQ(records.Get(u"KPIBT_ID").Str(), u"3");
  EXPECT_EQ(records.Get(u"KPIBT_KPIT_ID").Str(), u"20");
  EXPECT_EQ(records.Get(u"KPIBT_ENABLED").Str(), u"Y");  // its row's "y" loaded as not enabled
  EXPECT_EQ(records.Get(u"KPI_TYPE_NAME").Str(), u"Open defects");
  ASSERT_EQ(records.ReadRecord(), 1);
  const std::string digits = std::to_string(addedId);
  // The temporary negative id is written as plain decimal text, minus sign included. Digits and
  // sign are ASCII, so widening char by char is enough.
  EXPECT_EQ(records.Get(u"KPIBT_ID").Str(), std::u16string(digits.begin(), digits.end()));
  EXPECT_EQ(records.Get(u"KPI_TYPE_NAME").Str(), u"Defect trend");
  EXPECT_EQ(records.Get(u"New").Str(), u"Y");
  EXPECT_FALSE(records.Exists(u"Updated"));
  EXPECT_FALSE(records.Exists(u"Deleted"));
  EXPECT_EQ(records.ReadRecord(), 0);
}

}  // namespace
