// Questions and answers: temporary IDs, list orders, lookups and how their
// edits reach the set-up.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "tests/client/entities/customization/rbt/rbt_fixture.h"

namespace {

using qv::testing::Arg;
using qv::testing::As;
using qv::testing::Error;
using qv::testing::IdsOf;
using qv::testing::ProductErrorOf;
using qv::testing::RbtQuestionRow;
using qv::testing::RbtSection;
using qv::testing::RbtSetUp;

// Works through the automation faces of a set-up, going from it to a question and from there to an
// answer. The tests follow what happens on that path: which ID a new object draws, where it
// appears in its list, what a lookup of an unknown ID returns, and how an edit deep inside reaches
// the set-up's updated mark. Nearly every test builds its own set-up, but the temporary IDs are
// counted per process, so the test of the first values needs a process to itself.
const std::u16string kNoQuestion = u"The specified RBQM customization question does not exist.";
const std::u16string kNoAnswer = u"The specified RBQM customization answer does not exist for this question.";

// An object can be either kind, so the question face is tried first and then the answer face. A
// null object or one with neither face gives 0.
LONG IdOf(IDispatch* object) {
  LONG id = 0;
  if (auto question = As<ICustomizationRBTQuestion>(object)) {
    question->get_ID(&id);
  } else if (auto answer = As<ICustomizationRBTAnswer>(object)) {
    answer->get_ID(&id);
  }
  return id;
}

// The IDs the first objects of a process draw: loads draw them too, and
// questions and answers count on their own.
bool FirstIdsCountDownFromMinusHundred() {
  RbtSetUp setUp;
  RbtSection text;
  text.biQuestions = {{7, u"Loaded", 1, 1, {{8, u"Yes", 1}}}};
  // Leaves exactly one question with one answer to load, so that the number of IDs drawn by the
  // load is known.
  text.fpQuestions.clear();
  text.fcQuestions.clear();
  if (setUp.Load(text) != S_OK) return false;
  CComPtr<IDispatch> question;
  // Loading question 7 already drew -100, although the question keeps the ID from the text, so the
  // first added one gets -101.
  if (setUp.face->AddFPQuestion(&question) != S_OK || IdOf(question.get()) != -101) return false;
  CComPtr<IDispatch> answer;
  if (As<ICustomizationRBTQuestion>(question.get())->AddAnswer(&answer) != S_OK) return false;
  CComPtr<IDispatch> loaded;
  // The loaded answer drew -100 from the answers' own count, so this one gets -101 as well. With
  // one shared count the two numbers would differ.
  return IdOf(answer.get()) == -101 && setUp.face->get_BIQuestionByID(7, &loaded) == S_OK;
}

// Run in a process of its own, so that no other test has drawn any.
TEST(RbtTemporaryIdsDeathTest, CountDownFromMinusHundredPerKind) {
  // In this style the child starts the test program anew, so its counts begin fresh. A plain fork
  // would inherit whatever earlier tests had drawn.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child can report only through its exit code, which is why the checks return a bool and use
  // no test macros.
  EXPECT_EXIT(std::exit(FirstIdsCountDownFromMinusHundred() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(RbtTemporaryIds, AreNeverSharedByObjectsMadeAtOnce) {
  RbtSetUp setUp;
  constexpr int kThreads = 8;
  constexpr int kEach = 100;
  // One slot per thread, sized in advance, so the threads can write their results without a lock.
  std::vector<std::vector<LONG>> questionIds(kThreads);
  std::vector<std::vector<LONG>> answerIds(kThreads);
  {
    // The block around the threads is needed: a jthread joins when it is destroyed, so the IDs are
    // complete before they are read below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is copied because the loop goes on changing it while the threads run.
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          CComPtr<IDispatch> question;
          // A failing thread just stops; its slot then holds fewer than 100 IDs, which the size
          // check reports.
          if (setUp.face->AddFCQuestion(&question) != S_OK) return;
          questionIds[t].push_back(IdOf(question.get()));
          CComPtr<IDispatch> answer;
          if (As<ICustomizationRBTQuestion>(question.get())->AddAnswer(&answer) != S_OK) return;
          answerIds[t].push_back(IdOf(answer.get()));
        }
      });
    }
  }
  for (const auto* ids : {&questionIds, &answerIds}) {
    std::set<LONG> distinct;
    for (const auto& made : *ids) {
      EXPECT_EQ(made.size(), static_cast<std::size_t>(kEach));
      distinct.insert(made.begin(), made.end());
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
    // The last element of the set is the highest ID, so this puts the whole set at -100 or below.
    EXPECT_LT(*distinct.rbegin(), -99);
  }
  CComPtr<IList> listed;
  ASSERT_EQ(setUp.face->get_FCQuestions(&listed), S_OK);
  // All 800 questions have to be in the list too, so no add was lost to another made at the same
  // time.
  EXPECT_EQ(IdsOf<ICustomizationRBTQuestion>(listed.get()).size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(RbtQuestions, AreListedByOrderAndAnswersByDescendingWeight) {
  RbtSetUp setUp;
  RbtSection text;
  text.biQuestions = {{-100, u"a", 5, 1, {{1, u"x", 3}, {2, u"y", 7}, {3, u"z", 3}}},
                      {-101, u"b", 1, 1, {{1, u"x", 1}}},
                      {-102, u"c", 5, 1, {{1, u"x", 1}}}};
  ASSERT_EQ(setUp.Load(text), S_OK);
  CComPtr<IList> questions;
  ASSERT_EQ(setUp.face->get_BIQuestions(&questions), S_OK);
  // Orders are 5, 1 and 5: -101 comes first, and the two equal ones stay in the order of the text.
  // The IDs would not give this order either way.
  EXPECT_EQ(IdsOf<ICustomizationRBTQuestion>(questions.get()), (std::vector<LONG>{-101, -100, -102}));
  CComPtr<IDispatch> question;
  ASSERT_EQ(setUp.face->get_BIQuestionByID(-100, &question), S_OK);
  CComPtr<IList> answers;
  ASSERT_EQ(As<ICustomizationRBTQuestion>(question.get())->get_Answers(&answers), S_OK);
  // Weights are 3, 7 and 3, so answer 2 leads and the tie between 1 and 3 keeps the order of the
  // text.
  EXPECT_EQ(IdsOf<ICustomizationRBTAnswer>(answers.get()), (std::vector<LONG>{2, 1, 3}));
}

TEST(RbtQuestions, LookupsOfMissingIdsAreRefusedPerCriterion) {
  RbtSetUp setUp;
  ASSERT_EQ(setUp.Load(RbtSection()), S_OK);
  CComPtr<IDispatch> found;
  // Question 2 is a Failure Probability question.
  EXPECT_EQ(setUp.face->get_FPQuestionByID(2, &found), S_OK);
  // Emptied so that the check after the next lookup shows that a refused one hands out nothing.
  found.Release();
  EXPECT_EQ(ProductErrorOf(setUp.face->get_BIQuestionByID(2, &found)), Error(5100, kNoQuestion));
  EXPECT_FALSE(found);
  EXPECT_EQ(ProductErrorOf(setUp.face->DeleteFCQuestion(2)), Error(5100, kNoQuestion));
  // A refused delete leaves the mark alone, as do the lookups.
  EXPECT_FALSE(setUp.Updated());

  ASSERT_EQ(setUp.face->get_FPQuestionByID(2, &found), S_OK);
  const auto question = As<ICustomizationRBTQuestion>(found.get());
  CComPtr<IDispatch> answer;
  EXPECT_EQ(question->get_AnswerByID(3, &answer), S_OK);
  answer.Release();
  EXPECT_EQ(ProductErrorOf(question->get_AnswerByID(5, &answer)), Error(5100, kNoAnswer));
  EXPECT_FALSE(answer);
  EXPECT_EQ(ProductErrorOf(question->DeleteAnswer(5)), Error(5100, kNoAnswer));
  EXPECT_FALSE(setUp.Updated());
  EXPECT_EQ(question->DeleteAnswer(3), S_OK);
  EXPECT_TRUE(setUp.Updated());
  EXPECT_EQ(ProductErrorOf(question->get_AnswerByID(3, &answer)), Error(5100, kNoAnswer));
}

TEST(RbtQuestions, EditsOfQuestionsAndAnswersMarkTheSetUp) {
  struct Case {
    const char* what;
    // Gets both objects of the same pair; each case edits through one of them and ignores the
    // other.
    std::function<HRESULT(ICustomizationRBTQuestion&, ICustomizationRBTAnswer&)> edit;
  };
  const Case cases[] = {
      {"QuestionText", [](auto& q, auto&) { return q.put_QuestionText(Arg(u"New")); }},
      {"QuestionDescription", [](auto& q, auto&) { return q.put_QuestionDescription(Arg(u"Why")); }},
      {"QuestionOrder", [](auto& q, auto&) { return q.put_QuestionOrder(-4); }},
      {"AddAnswer",
       [](auto& q, auto&) {
         CComPtr<IDispatch> added;
         return q.AddAnswer(&added);
       }},
      {"DeleteAnswer", [](auto& q, auto&) { return q.DeleteAnswer(1); }},
      {"AnswerText", [](auto&, auto& a) { return a.put_AnswerText(Arg(u"Maybe")); }},
      {"AnswerWeight", [](auto&, auto& a) { return a.put_AnswerWeight(-2); }},
  };
  for (const Case& c : cases) {
    // A new set-up for each case, because the mark would otherwise still be set from the case
    // before.
    RbtSetUp setUp;
    ASSERT_EQ(setUp.Load(RbtSection()), S_OK);
    CComPtr<IDispatch> question;
    ASSERT_EQ(setUp.face->get_BIQuestionByID(1, &question), S_OK);
    CComPtr<IDispatch> answer;
    ASSERT_EQ(As<ICustomizationRBTQuestion>(question.get())->get_AnswerByID(1, &answer), S_OK);
    // Loading and looking up must not set the mark, or the check after the edit would prove
    // nothing.
    ASSERT_FALSE(setUp.Updated());
    EXPECT_EQ(c.edit(*As<ICustomizationRBTQuestion>(question.get()), *As<ICustomizationRBTAnswer>(answer.get())),
              S_OK)
        << c.what;
    EXPECT_TRUE(setUp.Updated()) << c.what;
  }
}

TEST(RbtQuestions, ADetachedQuestionKeepsItsEditsAndMarksWhileItsSetUpLives) {
  // Declared outside the block so that both outlive the set-up made in it.
  CComPtr<ICustomizationRBTQuestion> question;
  CComPtr<ICustomizationRBTAnswer> answer;
  {
    RbtSetUp setUp;
    ASSERT_EQ(setUp.Load(RbtSection()), S_OK);
    CComPtr<IDispatch> held;
    ASSERT_EQ(setUp.face->get_BIQuestionByID(1, &held), S_OK);
    question = As<ICustomizationRBTQuestion>(held.get());
    held.Release();
    ASSERT_EQ(question->get_AnswerByID(2, &held), S_OK);
    answer = As<ICustomizationRBTAnswer>(held.get());
    // Deleted from the set-up, the question still marks it.
    ASSERT_EQ(setUp.face->DeleteBIQuestion(1), S_OK);
    // The delete has set the mark itself. Clearing it makes sure that the true below comes from
    // the edit of the detached question.
    setUp.rbt->SetUpdated(VARIANT_FALSE);
    EXPECT_EQ(question->put_QuestionOrder(3), S_OK);
    EXPECT_TRUE(setUp.Updated());
  }
  // The set-up is gone: the edit stays and its failure is returned.
  EXPECT_EQ(ProductErrorOf(question->put_QuestionText(Arg(u"Orphan"))), Error(5010, u"Invalid project data pointer."));
  EXPECT_EQ(ProductErrorOf(answer->put_AnswerWeight(12)), Error(5010, u"Invalid project data pointer."));
  Arg text;
  EXPECT_EQ(question->get_QuestionText(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), u"Orphan");
  LONG weight = 0;
  EXPECT_EQ(answer->get_AnswerWeight(&weight), S_OK);
  // The new weight is stored before the set-up is told, so it stays although the put returned an
  // error.
  EXPECT_EQ(weight, 12);
}

TEST(RbtQuestions, RiskKindsAreOneToThree) {
  RbtSetUp setUp;
  CComPtr<CCustomizationRBTQuestion::Object> question;
  ASSERT_EQ(CCustomizationRBTQuestion::Create({}, question), S_OK);
  // The nearest values outside the range on either side.
  for (const LONG kind : {LONG{0}, LONG{4}}) {
    EXPECT_EQ(ProductErrorOf(question->SetRiskKind(kind)),
              Error(5100, u"The specified RBQM Risk Kind does not exist."));
  }
  // The refused kinds changed nothing: a question made on its own starts at 0, which is not a
  // valid kind.
  EXPECT_EQ(question->RiskKind(), 0);
  // Added through the set-up, a question takes its criterion's kind.
  CComPtr<IDispatch> added;
  ASSERT_EQ(setUp.face->AddFPQuestion(&added), S_OK);
  CComPtr<IDispatch> found;
  // Looked up again by its temporary ID, which shows that the added question can be found before
  // it has any other.
  ASSERT_EQ(setUp.face->get_FPQuestionByID(IdOf(added.get()), &found), S_OK);
  EXPECT_EQ(static_cast<CCustomizationRBTQuestion*>(As<ICustomizationRBTQuestion>(found.get()).get())->RiskKind(), 2);
}

}  // namespace
