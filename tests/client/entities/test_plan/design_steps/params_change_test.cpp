// The change of a step's parameters a post sends: names qualified by the
// test's id (not the predefined ones), retyped, removed and added names,
// and IS_PARAM when the step lost its last or got its first parameter.
#include "client/entities/test_plan/design_steps/params_change.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/records/frec.h"

namespace qv::test_plan {
namespace {

CFrec Read(const std::u16string& text) {
  CFrec record{CBstr(text)};
  record.ReadRecord();
  return record;
}

std::u16string Names(const CFrec& change, const char16_t* item) {
  CFrec names(change.Get(item));
  names.ReadRecord();
  std::u16string all;
  for (int i = 0;; ++i) {
    const std::u16string name = u"NAME_" + std::u16string(CBstr(static_cast<LONG>(i)).View());
    if (!names.Exists(name.c_str())) break;
    all += (all.empty() ? u"" : u",") + names.Get(name.c_str()).Str();
  }
  return all;
}

TEST(ParamsChange, ListsWhatChangedBetweenTheTextsAsLoadedAndNow) {
  struct Case {
    const char* what;
    StepTexts before;
    StepTexts now;
    const char16_t* removed;
    const char16_t* added;
    const char16_t* retyped;
    const char16_t* isParam;  // null: no IS_PARAM
  };
  const Case cases[] = {
      {"first parameter", {u"Log in", u""}, {u"Log in as <<<user>>>", u""}, u"", u"12~user", u"", u"Y"},
      {"last parameter gone", {u"Log in as <<<user>>>", u""}, {u"Log in", u""}, u"12~user", u"", u"", u"N"},
      {"rename", {u"<<<user>>>", u""}, {u"<<<name>>>", u""}, u"12~user", u"12~name", u"", nullptr},
      {"only the expected result", {u"<<<a>>>", u"x"}, {u"<<<a>>>", u"<<<b>>>"}, u"", u"12~b", u"", nullptr},
      {"type change", {u"<<<Number?count>>>", u""}, {u"<<<count>>>", u""}, u"", u"", u"12~count", nullptr},
      {"predefined name", {u"", u""}, {u"at <<<[Current Time]>>>", u""}, u"", u"[Current Time]", u"", u"Y"},
      {"html markers", {u"", u""}, {u"<HTML>&lt;&lt;&lt;user&gt;&gt;&gt;</HTML>", u""}, u"", u"12~user", u"",
       u"Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CFrec change = Read(ParamsChangeRecord(c.before, c.now, 12));
    EXPECT_EQ(Names(change, u"DEL"), c.removed);
    EXPECT_EQ(Names(change, u"ADD"), c.added);
    EXPECT_EQ(Names(change, u"TYPE"), c.retyped);
    EXPECT_EQ(change.Exists(u"IS_PARAM"), c.isParam != nullptr);
    if (c.isParam) {
      EXPECT_EQ(change.Get(u"IS_PARAM").Str(), c.isParam);
    }
  }
}

TEST(ParamsChange, SameNamesAndTypesSendNothing) {
  EXPECT_EQ(ParamsChangeRecord({u"as <<<user>>>", u""}, {u"now as <<<USER>>> again", u""}, 12), u"");
  EXPECT_EQ(ParamsChangeRecord({u"plain", u""}, {u"still plain", u""}, 12), u"");
  // A plain text's markup is not the HTML one.
  EXPECT_EQ(ParamsChangeRecord({u"", u""}, {u"&lt;&lt;&lt;user&gt;&gt;&gt;", u""}, 12), u"");
}

}  // namespace
}  // namespace qv::test_plan
