#pragma once
// The "RBT" section as the server keeps it: the project's risk-based
// testing set-up as data, written the way the server writes its DATA
// record. A test changes a field, leaves a key out or repeats a record to
// make the case it needs.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/customization/rbt_texts.h"

namespace qv::testing {

struct RbtAnswerRow {
  long id;
  std::u16string text;
  long weight;
};

struct RbtQuestionRow {
  RbtQuestionRow(long id, std::u16string text, long order, long riskKind, std::vector<RbtAnswerRow> answers,
                 std::u16string description = {})
      : id(id), text(std::move(text)), order(order), riskKind(riskKind), answers(std::move(answers)),
        description(std::move(description)) {}
  long id;
  std::u16string text;
  long order;
  // As the record carries it; the list it is in says its criterion.
  long riskKind;
  std::vector<RbtAnswerRow> answers;
  std::u16string description;
};

struct RbtSection {
  PolicyText policy;
  MappingText mapping;
  // Lower thresholds of levels 1..3: BI A, B, C; FP and FC high, medium,
  // low.
  long bi[3] = {10, 5, 0};
  long fp[3] = {8, 4, 0};
  long fc[3] = {6, 3, 0};
  std::u16string timeUnits = u"Hours";
  std::vector<RbtQuestionRow> biQuestions = {
      {1, u"Revenue impact", 1, 1, {{1, u"High", 10}, {2, u"Low", 2}}, u"Loss if it fails"}};
  std::vector<RbtQuestionRow> fpQuestions = {{2, u"New code", 1, 2, {{3, u"Yes", 5}, {4, u"No", 0}}}};
  std::vector<RbtQuestionRow> fcQuestions = {{3, u"Interfaces", 1, 3, {{5, u"Many", 6}, {6, u"Few", 1}}}};
  // A key of RBT_SETUP, RBT_THRESH_DATA or DATA left out.
  std::u16string_view omit;

  // The DATA record.
  std::u16string Data() const {
    const auto levels = [](std::u16string_view k1, std::u16string_view k2, std::u16string_view k3, const long (&v)[3]) {
      CFrec record;
      record.AddLong(k1, v[0]);
      record.AddLong(k2, v[1]);
      record.AddLong(k3, v[2]);
      return record.WriteText();
    };
    const auto add = [&](CFrec& record, std::u16string_view name, const CBstr& value) {
      if (name != omit) record.Add(name, value);
    };
    CFrec thresholds;
    add(thresholds, u"RBT_FP_LOW_THRESHOLD", levels(u"RBT_FP_HIGH", u"RBT_FP_MEDIUM", u"RBT_FP_LOW", fp));
    add(thresholds, u"RBT_FC_LOW_THRESHOLD", levels(u"RBT_FC_HIGH", u"RBT_FC_MEDIUM", u"RBT_FC_LOW", fc));
    add(thresholds, u"RBT_BI_LOW_THRESHOLD", levels(u"RBT_BI_A", u"RBT_BI_B", u"RBT_BI_C", bi));
    CFrec units;
    units.Add(u"RBT_DISPLAY_TIMEUNITS_KIND", timeUnits);
    CFrec setup;
    add(setup, u"RBT_POLICY_DATA", CBstr(policy.Text()));
    add(setup, u"RBT_RISK_MAPPING_DATA", CBstr(mapping.Text()));
    add(setup, u"RBT_THRESH_DATA", thresholds.WriteText());
    add(setup, u"RBT_DISPLAY_TIMEUNITS_DATA", units.WriteText());
    CFrec lists;
    lists.Add(u"RBT_FP_QUESTIONS_LIST", QuestionList(fpQuestions));
    lists.Add(u"RBT_FC_QUESTIONS_LIST", QuestionList(fcQuestions));
    lists.Add(u"RBT_BI_QUESTIONS_LIST", QuestionList(biQuestions));
    CFrec data;
    add(data, u"RBT_SETUP", setup.WriteText());
    add(data, u"RBT_Q_AND_A", lists.WriteText());
    return data.WriteText().Str();
  }

  // A whole section text: DIGEST and DATA.
  std::u16string Text(std::u16string_view digest = u"rbt-1") const {
    CFrec text;
    text.Add(u"DIGEST", digest);
    if (omit != u"DATA") text.Add(u"DATA", Data());
    return text.WriteText().Str();
  }

  static std::u16string QuestionList(const std::vector<RbtQuestionRow>& questions) {
    std::u16string list;
    for (const RbtQuestionRow& q : questions) {
      std::u16string answers;
      for (const RbtAnswerRow& a : q.answers) {
        CFrec answer;
        answer.AddLong(u"RBT_ANSWER_ID", a.id);
        answer.Add(u"RBT_ANSWER_TEXT", a.text);
        answer.AddLong(u"RBT_ANSWER_WEIGHT", a.weight);
        answers += answer.WriteText().Str();
      }
      CFrec question;
      question.AddLong(u"RBT_QUESTION_ID", q.id);
      question.Add(u"RBT_QUESTION_TEXT", q.text);
      question.Add(u"RBT_QUESTION_DESCR", q.description);
      question.AddLong(u"RBT_QUESTION_RISK_KIND", q.riskKind);
      question.AddLong(u"RBT_QUESTION_ORDER", q.order);
      question.Add(u"RBT_QUESTION_ANSWERS", answers);
      list += question.WriteText().Str();
    }
    return list;
  }
};

}  // namespace qv::testing
