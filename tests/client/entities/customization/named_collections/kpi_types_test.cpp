// KPI types: adding, naming, removing (with the server's answer on
// references), template types, tolerances and the change records.
#include "client/entities/customization/named_collections/kpi_types.h"
#include "tests/client/entities/customization/named_collections/named_fixture.h"
#include "tests/gateway/customization/kpi_references.h"

namespace qv::testing {
namespace {

// The reference question answered by the gateway's KPI references.
class ReferencesServer final : public customization::ICustomizationServer {
 public:
  explicit ReferencesServer(gateway::KpiReferences& references) : references_(references) {}
  HRESULT GetData(const CBstr&, CBstr&) override { return E_NOTIMPL; }
  HRESULT Call(const CBstr& operation, const CBstr& request, CBstr& answer) override {
    // The one question answered; the rows come from SetUp's text, so GetData isn't needed.
    if (operation.Str() != u"IsKPITypeReferencedByAKpi") return E_NOTIMPL;
    answer = CBstr(references_.Answer(request.Str()));
    return S_OK;
  }
  HRESULT Clone(std::unique_ptr<customization::ICustomizationServer>& copy) override {
    copy = std::make_unique<ReferencesServer>(references_);
    return S_OK;
  }

 private:
  gateway::KpiReferences& references_;
};

class KpiTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    section_ = customization::CCustomizationKPITypes::MakeSection();
    // MakeSection gives the base type, while the server maker belongs to the KPI class, hence the
    // cast. The lambda holds this, so the section must not ask for a server once the fixture is
    // gone.
    dynamic_cast<customization::CCustomizationKPITypes*>(section_.get())
        ->SetServerMaker([this](const CRemApiLinkXPtr&) { return std::make_unique<ReferencesServer>(references_); });
    // The rows stand out of name order and mix cases, which gives the order test something to
    // sort. Beta is the template, gamma has its trend set to N, and alpha starts with tolerance 4.
    ASSERT_EQ(section_->LoadFromSection(NamedSection(
                  {u"KPIT_ID", u"KPIT_NAME", u"KPIT_MEASUREMENT_TYPE", u"KPIT_ENTITY_TYPE", u"IS_TEMPLATE",
                   u"KPIT_TREND_GROWS", u"KPIT_DEFAULT_TOLERANCE"},
                  {{{u"KPIT_ID", u"7"}, {u"KPIT_NAME", u"gamma"}, {u"KPIT_TREND_GROWS", u"N"}},
                   {{u"KPIT_ID", u"8"}, {u"KPIT_NAME", u"Beta"}, {u"IS_TEMPLATE", u"Y"}, {u"KPIT_TREND_GROWS", u"Y"}},
                   {{u"KPIT_ID", u"9"}, {u"KPIT_NAME", u"alpha"}, {u"KPIT_DEFAULT_TOLERANCE", u"4"}}})),
              S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(section_->QueryDispatch(&object), S_OK);
    types_ = FaceOf<ICustomizationKPITypes2>(object.get());
  }
  CComPtr<ICustomizationKPIType> Type(std::u16string_view name) {
    CComPtr<IDispatch> found;
    types_->get_KPIType(Bstr(name), &found);
    return FaceOf<ICustomizationKPIType>(found.get());
  }
  CComPtr<ICustomizationKPIType> Add(std::u16string_view name, HRESULT* hr = nullptr) {
    CComPtr<IDispatch> made;
    const HRESULT result = types_->AddKPIType(Bstr(name), Bstr(u"percent"), Bstr(u"BUG"), &made);
    if (hr) *hr = result;
    return FaceOf<ICustomizationKPIType>(made.get());
  }
  std::vector<std::u16string> Changes() {
    CBstr text;
    EXPECT_EQ(section_->GetChanges(text), S_OK);
    return Records(text);
  }

  // Declared first and so destroyed last: the servers made for section_ refer to it.
  gateway::KpiReferences references_;
  std::shared_ptr<customization::CCustomizationSection> section_;
  CComPtr<ICustomizationKPITypes2> types_;
};

TEST_F(KpiTypes, ListedInNameOrderUnchangedAfterTheLoad) {
  CComPtr<IList> all;
  ASSERT_EQ(types_->get_KPITypes(&all), S_OK);
  std::vector<std::u16string> names;
  for (LONG i = 1; i <= 3; ++i) {
    VARIANT item;
    VariantInit(&item);
    all->get_Item(i, &item);
    names.push_back(TextOf(FaceOf<ICustomizationKPIType>(item.pdispVal).get(), &ICustomizationKPIType::get_Name));
    VariantClear(&item);
  }
  // The order ignores case. By character code Beta would come first, since B is 66 and a is 97.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Beta", u"gamma"}));
  EXPECT_TRUE(Changes().empty());
  CComPtr<IDispatch> byId;
  EXPECT_EQ(types_->get_KPITypeByID(8, &byId), S_OK);
  EXPECT_EQ(HRESULT_CODE(types_->get_KPITypeByID(99, &byId)), 9201u);
  VARIANT_BOOL higher = VARIANT_TRUE;
  // The flag comes from KPIT_TREND_GROWS, N for gamma; starting at true makes sure the getter
  // wrote it.
  Type(u"gamma")->get_KPIBetterWhenHigher(&higher);
  EXPECT_EQ(higher, VARIANT_FALSE);
}

TEST_F(KpiTypes, AddingNumbersAndRefusals) {
  HRESULT hr = S_OK;
  for (const std::u16string name : {u"", u"   "}) {
    EXPECT_FALSE(Add(name, &hr));
    EXPECT_EQ(HRESULT_CODE(hr), 9204u);
  }
  const auto velocity = Add(u"Velocity");
  ASSERT_TRUE(velocity);
  EXPECT_FALSE(Add(u"velocity", &hr));
  EXPECT_EQ(HRESULT_CODE(hr), 9202u);
  LONG first = 0, second = 0;
  velocity->get_ID(&first);
  Add(u"Throughput")->get_ID(&second);
  EXPECT_LT(first, 0);
  // New types count down from a negative number. The refused second velocity came in between and
  // used up no number, or this would be first - 2.
  EXPECT_EQ(second, first - 1);
  // Removed (not referenced), then added again: the same type comes back.
  ASSERT_EQ(types_->RemoveKPIType(Bstr(u"VELOCITY")), S_OK);
  const auto back = Add(u"velocity");
  ASSERT_TRUE(back);
  EXPECT_EQ(TextOf(back.get(), &ICustomizationKPIType::get_MeasurementType), u"percent");
  // The spelling of the first add stays, which shows that the old type came back instead of a new
  // one named velocity.
  EXPECT_EQ(TextOf(back.get(), &ICustomizationKPIType::get_Name), u"Velocity");
}

TEST_F(KpiTypes, RemovingAsksTheServerFirst) {
  // The mark is on 9, alpha, so its removal is refused with 9206 and the type stays.
  references_.MarkReferenced(9);
  EXPECT_EQ(HRESULT_CODE(types_->RemoveKPIType(Bstr(u"alpha"))), 9206u);
  // A template type: asked, then refused as a template.
  EXPECT_EQ(HRESULT_CODE(types_->RemoveKPIType(Bstr(u"Beta"))), 9207u);
  EXPECT_EQ(HRESULT_CODE(types_->RemoveKPIType(Bstr(u"nothing"))), 9201u);
  // Alpha and Beta were asked about; the unknown name was refused without a question to the
  // server. The count is taken before get_IsReferenced below, which may ask as well.
  ASSERT_EQ(references_.Requests().size(), 2u);
  CFrec asked{CBstr(references_.Requests()[1])};
  asked.ReadRecord();
  EXPECT_EQ(asked.Get(u"KPIT_ID").Str(), u"8");
  VARIANT_BOOL referenced = VARIANT_FALSE;
  EXPECT_EQ(Type(u"alpha")->get_IsReferenced(&referenced), S_OK);
  EXPECT_EQ(referenced, VARIANT_TRUE);
  ASSERT_EQ(types_->RemoveKPIType(Bstr(u"gamma")), S_OK);
  // The three refused removals leave no trace: gamma is the one record.
  const auto changes = Changes();
  ASSERT_EQ(changes.size(), 1u);
  // The record carries the whole type under its loaded number, and the target value, which the row
  // left out, is sent as 0. Just the two ends are compared, so the fields between them aren't
  // pinned.
  EXPECT_TRUE(changes[0].starts_with(u"KPIT_ID=7,KPIT_DEFAULT_TARGET_VALUE=0,KPIT_DEN_FILTER=")) << std::string(changes[0].begin(), changes[0].end());
  EXPECT_TRUE(changes[0].ends_with(u",KPIT_TREND_GROWS=N,KPIT_DEFAULT_TOLERANCE=0,Deleted=Y,Updated=Y"));
}

TEST_F(KpiTypes, TemplateTypesRefuseEveryChangeButTheirMark) {
  const auto beta = Type(u"Beta");
  EXPECT_EQ(HRESULT_CODE(beta->put_Description(Bstr(u"d"))), 9207u);
  EXPECT_EQ(HRESULT_CODE(beta->put_Name(Bstr(u"B2"))), 9207u);
  EXPECT_EQ(HRESULT_CODE(beta->put_DefaultTolerance(1.0)), 9207u);
  EXPECT_EQ(HRESULT_CODE(beta->put_DefaultTargetValue(1)), 9207u);
  // The mark can be set directly, though RemoveKPIType refuses the same type with 9207: the guard
  // sits in the removal, not in the flag.
  EXPECT_EQ(beta->put_Deleted(VARIANT_TRUE), S_OK);
}

TEST_F(KpiTypes, TolerancesAndRenames) {
  const auto alpha = Type(u"alpha");
  EXPECT_EQ(HRESULT_CODE(alpha->put_DefaultTolerance(-0.5)), 9205u);
  double tolerance = 0;
  alpha->get_DefaultTolerance(&tolerance);
  EXPECT_EQ(tolerance, 4.0);
  ASSERT_EQ(alpha->put_DefaultTolerance(2.9), S_OK);
  alpha->get_DefaultTolerance(&tolerance);
  EXPECT_EQ(tolerance, 2.9);
  // Sent as the nearest whole number, never cut to 2.
  ASSERT_EQ(Changes().size(), 1u);
  // The comma closes the search text, so 30 or 3.5 wouldn't match.
  EXPECT_NE(Changes()[0].find(u"KPIT_DEFAULT_TOLERANCE=3,"), std::u16string::npos);
  // Renaming to its own name in another case is fine; to another's is not.
  EXPECT_EQ(alpha->put_Name(Bstr(u"ALPHA")), S_OK);
  EXPECT_EQ(HRESULT_CODE(alpha->put_Name(Bstr(u"GAMMA"))), 9202u);
  EXPECT_EQ(TextOf(alpha.get(), &ICustomizationKPIType::get_Name), u"ALPHA");
  EXPECT_TRUE(Type(u"Alpha"));
  EXPECT_EQ(alpha->put_Name(Bstr(u"delta")), S_OK);
  EXPECT_TRUE(Type(u"DELTA"));
  // After the rename the old name must no longer lead to the type, in whatever case.
  EXPECT_FALSE(Type(u"alpha"));
}

TEST_F(KpiTypes, SectionTexts) {
  // This collection has its own code for a text without records, 9203, where the lists give 5000.
  EXPECT_EQ(HRESULT_CODE(section_->LoadFromSection(CBstr(u"none"))), 9203u);
  // Field names without rows are a valid text that empties the collection: the three types from
  // SetUp are gone.
  ASSERT_EQ(section_->LoadFromSection(NamedSection({u"KPIT_NAME"}, {})), S_OK);
  CComPtr<IList> all;
  types_->get_KPITypes(&all);
  LONG count = -1;
  all->get_Count(&count);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace qv::testing
