// Report project templates: their keys (name and category, any case), the
// marks each change leaves, the change text, and what a load reads.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/entities/customization/types/report_templates.h"
#include "client/idl/customization_types.h"
#include "tests/client/entities/customization/types/types_fixture.h"
#include "tests/client/support/bstr_arg.h"

namespace {

using qv::gateway::FixtureReportTemplate;
using qv::testing::Arg;
using qv::testing::TypesTest;

// Exercises the report project templates through their COM faces: look-up, addition, removal,
// renaming and loading. SetUp loads the customization and keeps the collection in templates_;
// Template, Listed and Fields read objects back, while Changes asks the section object for the
// text it would send to the server. Two loaded templates, Summary under Excel and Standard under
// Word, are the usual subjects. The visible list and the change text are checked apart, since a
// removed template is gone from the one and still present in the other.
class ReportTemplates : public TypesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Load());
    templates_ = SectionAs<ICustomizationReportProjectTemplates>(u"ReportProjectTemplates");
    ASSERT_TRUE(templates_);
  }
  // A failed look-up is recorded and gives null, so a caller that dereferences the result needs
  // the template to be there.
  CComPtr<ICustomizationReportProjectTemplate> Template(const char16_t* name, const char16_t* category) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(templates_->GetReportProjectTemplate(Arg(name), Arg(category), &object), S_OK);
    CComPtr<ICustomizationReportProjectTemplate> found;
    if (object) object->QueryInterface(IID_ICustomizationReportProjectTemplate, reinterpret_cast<void**>(&found));
    return found;
  }
  // Gives category/name keys in the collection's own order, without sorting, so comparisons also
  // check that order.
  std::vector<std::u16string> Listed() {
    CComPtr<IList> list;
    EXPECT_EQ(templates_->get_ReportProjectTemplates(&list), S_OK);
    std::vector<std::u16string> keys;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<ICustomizationReportProjectTemplate> t;
      item.pdispVal->QueryInterface(IID_ICustomizationReportProjectTemplate, reinterpret_cast<void**>(&t));
      Arg name, category;
      t->get_Name(name.Out());
      t->get_TemplateCategory(category.Out());
      keys.push_back(category.Str() + u"/" + name.Str());
      VariantClear(&item);
    }
    return keys;
  }
  std::u16string Changes() {
    CBstr changes;
    EXPECT_EQ(qv::customization::types::CReportTemplates::Of(core_)->GetChanges(changes), S_OK);
    return changes.Str();
  }
  static std::vector<std::u16string> Fields(ICustomizationReportProjectTemplate* t) {
    CComPtr<IList> list;
    EXPECT_EQ(t->get_Fields(&list), S_OK);
    std::vector<std::u16string> fields;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      fields.push_back(CBstr::FromVariant(item));
      VariantClear(&item);
    }
    return fields;
  }
  CComPtr<ICustomizationReportProjectTemplates> templates_;
};

TEST_F(ReportTemplates, KeysAreNameAndCategoryInAnyCase) {
  CComPtr<IDispatch> made;
  const HRESULT twice = templates_->AddReportProjectTemplate(Arg(u"Summary"), Arg(u"Excel"), &made);
  EXPECT_EQ(Error(twice).first, 12001u);
  EXPECT_EQ(Error(templates_->AddReportProjectTemplate(Arg(u"summary"), Arg(u"excel"), &made)).first, 12001u);
  ASSERT_EQ(templates_->AddReportProjectTemplate(Arg(u"Summary"), Arg(u"Word"), &made), S_OK);
  // An empty category and a name of blanks alone are both refused with 12002; neither leaves an
  // entry in the list below.
  for (const auto& [name, category] : {std::pair{u"Plan", u""}, std::pair{u"  ", u"Word"}}) {
    EXPECT_EQ(Error(templates_->AddReportProjectTemplate(Arg(name), Arg(category), &made)).first, 12002u);
  }
  // By category, then name.
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"Excel/Summary", u"Word/Standard", u"Word/Summary"}));
  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(core_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
}

TEST_F(ReportTemplates, RemovedTemplatesAreHiddenAndSentAsDeleted) {
  ASSERT_EQ(templates_->RemoveReportProjectTemplate(Arg(u"SUMMARY"), Arg(u"Excel")), S_OK);
  CComPtr<IDispatch> none;
  EXPECT_EQ(Error(templates_->GetReportProjectTemplate(Arg(u"Summary"), Arg(u"Excel"), &none)).first, 12000u);
  // Starts as the opposite of the expected answer, so a call that left it unwritten would fail the
  // check.
  VARIANT_BOOL exists = VARIANT_TRUE;
  ASSERT_EQ(templates_->IsReportProjectTemplateExist(Arg(u"Summary"), Arg(u"Excel"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"Word/Standard"}));
  // Though hidden from look-ups, the template is still held and sent as one record: its number and
  // field list go along with Deleted, and Updated is absent. ReadRecord gives 1 for a record and 0
  // at the end.
  CFrec record{CBstr(Changes())};
  ASSERT_EQ(record.ReadRecord(), 1);
  EXPECT_EQ(record.Get(u"RPT_ID").Str(), u"1");
  EXPECT_EQ(record.Get(u"RPT_FIELD_LIST").Str(), u"RQ_REQ_NAME,RQ_REQ_STATUS");
  EXPECT_EQ(record.Get(u"Deleted").Str(), u"Y");
  EXPECT_FALSE(record.Exists(u"Updated"));
  EXPECT_FALSE(record.Exists(u"IS_TEMPLATE"));
  EXPECT_EQ(record.ReadRecord(), 0);

  // One that comes from the project's template stays.
  EXPECT_EQ(Error(templates_->RemoveReportProjectTemplate(Arg(u"Standard"), Arg(u"Word"))).first, 12004u);
  // Added again, the removed one comes back as it was.
  CComPtr<IDispatch> revived;
  // The hidden key is free for an addition, which does not give 12001 here. It takes the mark off
  // too: removal and addition cancel out and nothing is left to send.
  ASSERT_EQ(templates_->AddReportProjectTemplate(Arg(u"Summary"), Arg(u"Excel"), &revived), S_OK);
  CComPtr<ICustomizationReportProjectTemplate> t;
  revived->QueryInterface(IID_ICustomizationReportProjectTemplate, reinterpret_cast<void**>(&t));
  Arg file;
  t->get_FileName(file.Out());
  EXPECT_EQ(file.Str(), u"summary.xlsx");
  EXPECT_TRUE(Changes().empty());
}

TEST_F(ReportTemplates, RenamesAndPutsMarkWhatChanged) {
  const auto summary = Template(u"Summary", u"Excel");
  const auto standard = Template(u"Standard", u"Word");
  CComPtr<IDispatch> made;
  ASSERT_EQ(templates_->AddReportProjectTemplate(Arg(u"Plan"), Arg(u"Word"), &made), S_OK);
  // Standard and the new Plan share the category Word, so the new name clashes in any letter case
  // and the old one stays.
  EXPECT_EQ(Error(standard->put_Name(Arg(u"plan"))).first, 12001u);
  Arg name;
  standard->get_Name(name.Out());
  EXPECT_EQ(name.Str(), u"Standard");
  // A template doesn't clash with itself, so changing only the letter case is allowed.
  ASSERT_EQ(standard->put_Name(Arg(u"STANDARD")), S_OK);
  EXPECT_TRUE(Template(u"standard", u"word"));

  // The file name is the one already held, so this put leaves no mark; put_IsDefault below marks
  // regardless of the value.
  ASSERT_EQ(summary->put_FileName(Arg(u"summary.xlsx")), S_OK);
  CFrec none{CBstr(Changes())};
  ASSERT_EQ(none.ReadRecord(), 1);
  EXPECT_EQ(none.Get(u"RPT_NAME").Str(), u"Plan") << "only the new template and the renamed one";
  ASSERT_EQ(summary->put_IsDefault(VARIANT_TRUE), S_OK);
  const std::u16string changes = Changes();
  EXPECT_NE(changes.find(u"Summary"), std::u16string::npos) << "an IsDefault put marks it even unchanged";

  // Moved to another category, the template is found under it.
  const auto section = qv::customization::types::CReportTemplates::Of(core_);
  {
    // SetCategoryLocked is called with the owner's lock held; the block ends the lock before the
    // look-ups below. The cast needs the interface pointer to come from a CReportTemplate of this
    // section.
    const qv::customization::types::OwnerLock lock(core_);
    auto* object = static_cast<qv::customization::types::CReportTemplate*>(summary.get());
    ASSERT_EQ(section->SetCategoryLocked(*object, CBstr(u"Word")), S_OK);
  }
  EXPECT_TRUE(Template(u"Summary", u"Word"));
  CComPtr<IDispatch> old;
  EXPECT_EQ(Error(templates_->GetReportProjectTemplate(Arg(u"Summary"), Arg(u"Excel"), &old)).first, 12000u);
}

TEST_F(ReportTemplates, FieldListsAreSplitAtEveryComma) {
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> fields;
  };
  const Case cases[] = {
      {u"A,,B", {u"A", u"", u"B"}},
      {u"A,B,", {u"A", u"B"}},
      {u"", {}},
  };
  std::vector<FixtureReportTemplate> rows;
  int n = 0;
  for (const Case& c : cases) {
    // Ids run 1, 2, 3 and names T1 to T3; the single digit holds for up to nine cases. An inner
    // empty part is kept (A,,B gives three fields), a trailing comma adds none (A,B, gives two)
    // and an empty text gives an empty list.
    const std::u16string id(1, char16_t(u'1' + n++));
    rows.push_back({id, u"T" + id, u"Excel", u"", u"", u"", u"", false, false, c.text});
  }
  sections_.SetSection(u"ReportProjectTemplates", u"r2", qv::gateway::ReportTemplatesData(rows));
  ASSERT_EQ(Reload(), S_OK);
  n = 0;
  for (const Case& c : cases) {
    const std::u16string name = u"T" + std::u16string(1, char16_t(u'1' + n++));
    EXPECT_EQ(Fields(Template(name.c_str(), u"Excel").get()), c.fields) << n;
  }
  // A DATA without a record leaves the templates as they were.
  sections_.SetSection(u"ReportProjectTemplates", u"r3", u"");
  ASSERT_EQ(Reload(), S_OK);
  EXPECT_EQ(Listed().size(), 3u);
}

TEST_F(ReportTemplates, RemovabilityIsTheServersAnswer) {
  // Refuses template 2, Standard; Summary, number 1, has no setting and is answered as removable.
  operations_.SetTemplateRemovable(2, false);
  VARIANT_BOOL removable = VARIANT_TRUE;
  ASSERT_EQ(Template(u"Standard", u"Word")->get_IsRemovable(&removable), S_OK);
  EXPECT_EQ(removable, VARIANT_FALSE);
  ASSERT_EQ(Template(u"Summary", u"Excel")->get_IsRemovable(&removable), S_OK);
  EXPECT_EQ(removable, VARIANT_TRUE);
  // The last question asked is the one about Summary: the operation's name, a blank, then a record
  // with the template's number.
  const std::u16string asked = operations_.Asked().back();
  const std::u16string prefix = u"IsRemovableReportProjectTemplate ";
  ASSERT_EQ(asked.substr(0, prefix.size()), prefix);
  CFrec request{CBstr(asked.substr(prefix.size()))};
  ASSERT_EQ(request.ReadRecord(), 1);
  EXPECT_EQ(request.Get(u"ID").Str(), u"1");
}

}  // namespace
