// Business views: adding, reviving, naming, the flags and the change
// records.
#include "client/entities/customization/named_collections/business_views.h"
#include "client/entities/customization/named_collections/kpi_types.h"
#include "tests/client/entities/customization/named_collections/named_fixture.h"

namespace qv::testing {
namespace {

// Two views are loaded: Defects with number 3, and Tests, a template without a number. Tests reach
// them through the automation faces and read the changes from the section itself.
class BusinessViews : public ::testing::Test {
 protected:
  void SetUp() override {
    section_ = customization::CCustomizationBusinessViews::MakeSection();
    ASSERT_EQ(section_->LoadFromSection(NamedSection(
                  {u"BV_ID", u"BV_NAME", u"BV_LABEL", u"BV_DQL", u"IS_TEMPLATE"},
                  {{{u"BV_ID", u"3"}, {u"BV_NAME", u"Defects"}, {u"BV_LABEL", u"All defects"}, {u"BV_DQL", u"select"}},
                   {{u"BV_NAME", u"Tests"}, {u"BV_LABEL", u"Tests"}, {u"IS_TEMPLATE", u"Y"}}})),
              S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(section_->QueryDispatch(&object), S_OK);
    views_ = FaceOf<ICustomizationBusinessViews>(object.get());
  }
  CComPtr<ICustomizationBusinessView> View(std::u16string_view name) {
    CComPtr<IDispatch> found;
    views_->get_BusinessView(Bstr(name), &found);
    return FaceOf<ICustomizationBusinessView>(found.get());
  }
  CComPtr<ICustomizationBusinessView> Add(std::u16string_view name, std::u16string_view label, HRESULT* hr = nullptr) {
    CComPtr<IDispatch> made;
    const HRESULT result = views_->AddBusinessView(Bstr(name), Bstr(label), &made);
    if (hr) *hr = result;
    return FaceOf<ICustomizationBusinessView>(made.get());
  }
  std::vector<std::u16string> Changes() {
    CBstr text;
    EXPECT_EQ(section_->GetChanges(text), S_OK);
    return Records(text);
  }

  // Declared before views_, so the face is released before the section goes.
  std::shared_ptr<customization::CCustomizationSection> section_;
  CComPtr<ICustomizationBusinessViews> views_;
};

TEST_F(BusinessViews, AddingRefusals) {
  // Empty and blank names share 9402, a missing label has its own 9405, and defects clashes with
  // the loaded Defects whatever the case, 9400.
  struct Case {
    std::u16string name, label;
    unsigned code;
  } cases[] = {{u"", u"x", 9402u}, {u"  ", u"x", 9402u}, {u"New", u"", 9405u}, {u"defects", u"x", 9400u}};
  for (const Case& c : cases) {
    HRESULT hr = S_OK;
    EXPECT_FALSE(Add(c.name, c.label, &hr));
    EXPECT_EQ(HRESULT_CODE(hr), c.code);
  }
  CComPtr<IDispatch> none;
  EXPECT_EQ(HRESULT_CODE(views_->get_BusinessView(Bstr(u"none"), &none)), 9401u);
  EXPECT_EQ(HRESULT_CODE(views_->get_BusinessViewByID(99, &none)), 9401u);
  // A row without BV_ID loads with 0.
  EXPECT_EQ(views_->get_BusinessViewByID(0, &none), S_OK);
}

TEST_F(BusinessViews, NumbersOfTheirOwnAndLabelsMayRepeat) {
  const auto first = Add(u"Open", u"Same");
  CComPtr<IDispatch> kpi;
  // A KPI type is added between the two views. If the collections shared one counter it would take
  // a number, and the second view would get a - 2 instead of a - 1.
  auto kpiSection = customization::CCustomizationKPITypes::MakeSection();
  CComPtr<IDispatch> kpiObject;
  kpiSection->QueryDispatch(&kpiObject);
  FaceOf<ICustomizationKPITypes>(kpiObject.get())->AddKPIType(Bstr(u"k"), Bstr(u""), Bstr(u""), &kpi);
  const auto second = Add(u"Closed", u"Same");
  LONG a = 0, b = 0;
  first->get_ID(&a);
  second->get_ID(&b);
  EXPECT_LT(a, 0);
  EXPECT_EQ(b, a - 1);
  // The two flags are kept apart: a view just added is new but not updated. Each starts at the
  // opposite value, so a getter that writes nothing fails the test.
  VARIANT_BOOL isNew = VARIANT_FALSE, updated = VARIANT_TRUE;
  first->get_New(&isNew);
  first->get_Updated(&updated);
  EXPECT_EQ(isNew, VARIANT_TRUE);
  EXPECT_EQ(updated, VARIANT_FALSE);
}

TEST_F(BusinessViews, RemovedViewsComeBackWithTheNewLabel) {
  ASSERT_EQ(views_->RemoveBusinessView(Bstr(u"DEFECTS")), S_OK);
  // Adding a removed name revives the old view rather than making a blank one: the loaded spelling
  // Defects and the DQL stay, while the label comes from the call.
  const auto back = Add(u"defects", u"Open defects");
  ASSERT_TRUE(back);
  EXPECT_EQ(TextOf(back.get(), &ICustomizationBusinessView::get_Name), u"Defects");
  EXPECT_EQ(TextOf(back.get(), &ICustomizationBusinessView::get_Label), u"Open defects");
  EXPECT_EQ(TextOf(back.get(), &ICustomizationBusinessView::get_Dql), u"select");
  // Template views are edited and removed like any other.
  const auto tests = View(u"tests");
  EXPECT_EQ(tests->put_Dql(Bstr(u"q")), S_OK);
  EXPECT_EQ(views_->RemoveBusinessView(Bstr(u"Tests")), S_OK);
}

TEST_F(BusinessViews, PutsRenamesAndChangeRecords) {
  EXPECT_TRUE(Changes().empty());
  const auto defects = View(u"Defects");
  // A null label is refused before it touches anything: the old label stays and no change record
  // appears.
  EXPECT_EQ(defects->put_Label(nullptr), E_POINTER);
  EXPECT_EQ(TextOf(defects.get(), &ICustomizationBusinessView::get_Label), u"All defects");
  EXPECT_TRUE(Changes().empty());
  ASSERT_EQ(defects->put_IsPublished(VARIANT_TRUE), S_OK);
  // One put sends the whole view, empty fields included, and the untouched Tests stays out.
  EXPECT_EQ(Changes(), (std::vector<std::u16string>{
                           u"BV_ID=3,BV_NAME=Defects,BV_LABEL=All defects,BV_DQL=select,BV_DESCRIPTION=,"
                           u"BV_COLUMN_LABEL_MAPPING=,BV_KEYWORDS=,BV_IS_PUBLISHED=Y,Updated=Y"}));
  // The check for a taken name leaves the view itself out, so a change of case passes; TESTS
  // belongs to the other view and is refused, leaving the name last set.
  EXPECT_EQ(defects->put_Name(Bstr(u"defects")), S_OK);
  EXPECT_EQ(HRESULT_CODE(defects->put_Name(Bstr(u"TESTS"))), 9400u);
  EXPECT_EQ(TextOf(defects.get(), &ICustomizationBusinessView::get_Name), u"defects");
}

}  // namespace
}  // namespace qv::testing
