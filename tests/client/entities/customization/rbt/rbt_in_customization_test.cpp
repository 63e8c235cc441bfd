// The set-up as the customization holds it: made by its registered maker,
// loaded from the server's "RBT" section, handed out as the customization's
// RBT and asked whether it changed.
#include <gtest/gtest.h>

#include "client/entities/customization/commit/customization_commit.h"
#include "client/entities/customization/customization_object.h"
#include "client/entities/customization/rbt/rbt_section_maker.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/entities/customization/customization_fixture.h"
#include "tests/client/entities/customization/rbt/rbt_fixture.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::customization::CCustomization;
using qv::customization::CustomizationSetup;
using qv::testing::InProcessServer;
using qv::testing::RbtSection;

class RbtInCustomization : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::customization::rbt::RegisterRbtSection();
    server_.SetSection(u"RBT", u"rbt-1", RbtSection().Data());
    CustomizationSetup setup;
    setup.backgroundLoad = false;
    core_ = std::make_shared<CCustomization>(std::make_unique<InProcessServer>(server_), setup);
    ASSERT_EQ(core_->InitSections(), S_OK);
    ASSERT_EQ(core_->StartAsyncLoad(), S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(CCustomizationObject::Create(core_, &object), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_ICustomization, reinterpret_cast<void**>(&customization_)), S_OK);
  }
  void TearDown() override { qv::customization::RegisterSectionMaker(u"RBT", {}); }

  qv::gateway::CustomizationServer server_;
  std::shared_ptr<CCustomization> core_;
  CComPtr<ICustomization> customization_;
};

TEST_F(RbtInCustomization, ThresholdsAreReadByNameAndEditsMakeTheCustomizationChanged) {
  CComPtr<IDispatch> rbt;
  ASSERT_EQ(customization_->get_RBT(&rbt), S_OK);
  // Late bound, as scripts read it.
  VARIANT level;
  VariantInit(&level);
  level.vt = VT_I4;
  level.lVal = 2;
  VARIANT threshold;
  VariantInit(&threshold);
  ASSERT_EQ(qv::com::GetProperty(rbt.get(), u"BILevelRiskLowerThreshold", &threshold, {&level, 1}), S_OK);
  EXPECT_EQ(threshold.vt, VT_I4);
  EXPECT_EQ(threshold.lVal, 5);
  EXPECT_EQ(core_->DigestOf(u"RBT").Str(), u"rbt-1");

  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  CBstr changes;
  ASSERT_EQ(core_->SectionObject(u"RBT")->GetChanges(changes), S_OK);
  EXPECT_TRUE(changes.IsEmpty());

  // A question's answer edited through the object the client got.
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = 3;
  VARIANT question;
  VariantInit(&question);
  ASSERT_EQ(qv::com::GetProperty(rbt.get(), u"FCQuestionByID", &question, {&id, 1}), S_OK);
  ASSERT_EQ(question.vt, VT_DISPATCH);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"Which interfaces?");
  EXPECT_EQ(qv::com::PutProperty(question.pdispVal, u"QuestionText", text), S_OK);
  VariantClear(&text);
  VariantClear(&question);
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  ASSERT_EQ(core_->SectionObject(u"RBT")->GetChanges(changes), S_OK);
  EXPECT_NE(changes.Str().find(u"Which interfaces?"), std::u16string::npos);

  // A reload that brings the server's set-up drops the edits.
  server_.SetSection(u"RBT", u"rbt-2", RbtSection().Data());
  ASSERT_EQ(customization_->Load(), S_OK);
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_EQ(core_->DigestOf(u"RBT").Str(), u"rbt-2");
}

// The commit validates the set-up first, changed or not: an answerless
// Functional Complexity question stops it before anything is sent (the
// in-process server answers no commit, so one sent would fail with 7204).
TEST_F(RbtInCustomization, AnAnswerlessQuestionStopsTheCommitBeforeAnythingIsSent) {
  RbtSection text;
  text.fcQuestions = {{9, u"q", 1, 3, {}}};
  server_.SetSection(u"RBT", u"rbt-3", text.Data());
  ASSERT_EQ(core_->Load(), S_OK);
  qv::customization::CommitCall call{*core_, CBstr(u"alice"), CBstr(u"8"), {}, {}};
  EXPECT_EQ(qv::testing::ProductErrorOf(qv::customization::CCustomizationCommitter().Commit(call)),
            std::make_pair(1680u,
                           std::u16string(u"The Functional Complexity criterion \"q\" has not been assigned any values.")));
}

}  // namespace
