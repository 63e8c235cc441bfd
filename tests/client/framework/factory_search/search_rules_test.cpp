// The rules a factory's text search follows before it sends anything: the
// table it names for a search in steps and the limit each factory class
// passes.
#include <gtest/gtest.h>

#include "client/core/module/module_settings.h"
#include "client/framework/factory_search/search_limits.h"
#include "client/framework/factory_search/search_table.h"
#include "client/framework/filter_objects/search_options.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

// Search options with SearchInSteps put to the value, or never put.
CComPtr<IDispatch> Options(const VARIANT* inSteps) {
  CComPtr<ISearchOptions> options;
  EXPECT_EQ(CSearchOptions::CreateInstance(nullptr, IID_ISearchOptions, reinterpret_cast<void**>(&options)), S_OK);
  // A null argument leaves the property never put, which is a different state from one put to
  // VARIANT_FALSE; the table test covers both.
  if (inSteps) {
    EXPECT_EQ(options->put_Property(SEARCH_IN_STEPS, *inSteps), S_OK);
  }
  CComPtr<IDispatch> face;
  options->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&face));
  return face;
}

// A VT_BOOL variant owns no memory, so it can be returned by value and needs no VariantClear.
VARIANT Flag(VARIANT_BOOL value) {
  VARIANT flag;
  VariantInit(&flag);
  flag.vt = VT_BOOL;
  flag.boolVal = value;
  return flag;
}

TEST(SearchTableName, OnlyASearchInStepsOfTestsOrComponentsSearchesTheirSteps) {
  const VARIANT yes = Flag(VARIANT_TRUE);
  const VARIANT no = Flag(VARIANT_FALSE);
  CComPtr<IDispatch> notOptions(new ScriptedObject());
  struct Case {
    const char16_t* table;
    IDispatch* options;
    const char16_t* searched;
  };
  const CComPtr<IDispatch> inSteps = Options(&yes);
  const CComPtr<IDispatch> notInSteps = Options(&no);
  const CComPtr<IDispatch> neverSet = Options(nullptr);
  // The cases hold bare pointers, so the CComPtr variables above must stay in scope until the loop
  // ends. The rows show that the table name matches in any case but only as a whole: "test"
  // becomes DESSTEPS while "TESTS" stays as it is.
  const Case cases[] = {
      {u"TEST", inSteps.get(), u"DESSTEPS"},
      {u"test", inSteps.get(), u"DESSTEPS"},
      {u"COMPONENT", inSteps.get(), u"COMPONENT_STEP"},
      {u"Component", inSteps.get(), u"COMPONENT_STEP"},
      {u"BUG", inSteps.get(), u"BUG"},
      {u"BASELINES", inSteps.get(), u"BASELINES"},
      {u"TESTS", inSteps.get(), u"TESTS"},
      {u"TEST", notInSteps.get(), u"TEST"},
      {u"TEST", neverSet.get(), u"TEST"},
      {u"TEST", nullptr, u"TEST"},
      {u"COMPONENT", notOptions.get(), u"COMPONENT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.table));
    // An unchanged name must also keep its spelling, since the comparison is exact.
    EXPECT_EQ(GetSearchTableName(CBstr(c.table), c.options).Str(), c.searched);
  }
}

class SearchLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    // The type table and the settings are shared by the whole process, so both earlier values are
    // kept for TearDown.
    previousTable_ = SetObjectTypeTable(&types_);
    previousRange_ = core::Settings().fetchRange;
    // Any value other than 60 would do: with 100 a result tells whether it came from the built-in
    // size or from this setting.
    core::Settings().fetchRange = 100;
  }
  void TearDown() override {
    core::Settings().fetchRange = previousRange_;
    // The installed table is a member of this fixture. Without this line the global pointer would
    // dangle once the fixture is destroyed.
    SetObjectTypeTable(previousTable_);
  }

  CObjectTypeManager types_;
  IObjectTypeTable* previousTable_ = nullptr;
  LONG previousRange_ = 0;
};

TEST_F(SearchLimits, RecordLimitsKeepTheBuiltInSizeWhileTheOthersFollowFetchRange) {
  struct Case {
    const char16_t* factoryClass;
    LONG limit;
  };
  // The first nine classes keep 60 though fetchRange is 100. The others follow the setting, among
  // them a name that no table lists, which therefore isn't an error.
  const Case cases[] = {
      {u"CReqFactory", 60},
      {u"CComparisonNodeFactory", 60},
      {u"CComparisonFactory", 60},
      {u"CBaselineFactory", 60},
      {u"CUserAssetFactory", 60},
      {u"CAssetRepositoryItemFactory", 60},
      {u"CAssetRelationFactory", 60},
      {u"CCoverageFactory", 60},
      {u"CReqCoverageFactory", 60},
      {u"QvBaseTreeFactoryStub", 100},
      {u"QvSimpleKeyFactoryStub", 100},
      {u"GenericQvBaseFactoryEXStub", 100},
      {u"CBlueprintFactory", 100},
      {u"CSomeUnlistedFactory", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.factoryClass));
    EXPECT_EQ(SearchLimitOf(c.factoryClass), c.limit);
  }
}

TEST_F(SearchLimits, WithoutTheRecordsTableEveryClassFollowsFetchRange) {
  // The returned pointer can be dropped: it is this fixture's own table, and TearDown puts back
  // the one saved in SetUp.
  SetObjectTypeTable(nullptr);
  // Goes through the rows of the limit table itself, so a class added there is covered without a
  // change here. CReqFactory, for example, gives 60 in the test above and 100 here.
  for (const SearchLimitRow& row : SearchLimitRows()) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(row.factoryClass));
    EXPECT_EQ(SearchLimitOf(row.factoryClass), 100);
  }
}

}  // namespace
}  // namespace qv::testing
