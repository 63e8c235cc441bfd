/*
 * Small string tables are turned into nested CFrec records, one level of keys inside another. Each
 * struct's Text builds the inner records first and adds their text as values of the outer one. A
 * grid is kept as nine cells in row order, so the row index times three plus the column index
 * finds a cell. Setting omit drops a key while the text is built and leaves the tables as they
 * are.
 */
#pragma once
// The testing-policy and risk-mapping texts of risk-based testing as the
// server writes them, with a key left out or a cell renamed where a test
// needs it (header only).
#include <array>
#include <string>
#include <string_view>

#include "client/core/records/frec.h"

namespace qv::testing {

struct PolicyText {
  // Rows are risk high, medium, low; columns are FC high, medium, low. cells[5] is row 1, column
  // 2: medium risk with low FC gives RBT_TL_SANITY.
  std::array<std::u16string, 9> cells = {u"RBT_TL_FULL",    u"RBT_TL_FULL",   u"RBT_TL_PARTIAL",
                                         u"RBT_TL_PARTIAL", u"RBT_TL_SANITY", u"RBT_TL_SANITY",
                                         u"RBT_TL_SANITY",  u"RBT_TL_NONE",   u"RBT_TL_NONE"};
  // In the order FC high, medium, low.
  std::array<std::u16string, 3> hours = {u"40", u"20", u"8"};
  // Full, partial, sanity, none.
  std::array<std::u16string, 4> percents = {u"100", u"50", u"25", u"0"};
  // A key of any level left out of the text.
  std::u16string_view omit;

  std::u16string Text() const {
    const std::u16string_view fc[] = {u"RBT_FC_HIGH", u"RBT_FC_MEDIUM", u"RBT_FC_LOW"};
    const std::u16string_view risks[] = {u"RBT_RISK_HIGH", u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW"};
    const std::u16string_view levels[] = {u"RBT_TL_FULL", u"RBT_TL_PARTIAL", u"RBT_TL_SANITY", u"RBT_TL_NONE"};
    const auto add = [&](CFrec& record, std::u16string_view name, const CBstr& value) {
      if (name != omit) record.Add(name, value);
    };
    CFrec hoursRecord;
    for (int i = 0; i < 3; ++i) add(hoursRecord, fc[i], CBstr(hours[i]));
    CFrec percentRecord;
    for (int i = 0; i < 4; ++i) add(percentRecord, levels[i], CBstr(percents[i]));
    CFrec matrix;
    for (int r = 0; r < 3; ++r) {
      CFrec row;
      // Added without the omit check: omitting RBT_FC_HIGH removes it from the hours, while each
      // matrix row keeps it.
      for (int f = 0; f < 3; ++f) row.Add(fc[f], cells[r * 3 + f]);
      add(matrix, risks[r], row.WriteText());
    }
    CFrec policy;
    add(policy, u"RBT_FC_EFFORT_HOURS", hoursRecord.WriteText());
    add(policy, u"RBT_TESTING_LEVEL_PERCENTS", percentRecord.WriteText());
    add(policy, u"RBT_TESTING_POLICY_MATRIX", matrix.WriteText());
    return policy.WriteText().Str();
  }
};

struct MappingText {
  // Rows are BI A, B, C; columns are FP high, medium, low. cells[5] is BI B with FP low, which
  // gives RBT_RISK_LOW.
  std::array<std::u16string, 9> cells = {u"RBT_RISK_HIGH",   u"RBT_RISK_HIGH",   u"RBT_RISK_MEDIUM",
                                         u"RBT_RISK_HIGH",   u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW",
                                         u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW",    u"RBT_RISK_LOW"};
  std::u16string_view omit;

  std::u16string Text() const {
    const std::u16string_view fp[] = {u"RBT_FP_HIGH", u"RBT_FP_MEDIUM", u"RBT_FP_LOW"};
    const std::u16string_view bi[] = {u"RBT_BI_A", u"RBT_BI_B", u"RBT_BI_C"};
    CFrec mapping;
    for (int b = 0; b < 3; ++b) {
      CFrec row;
      for (int p = 0; p < 3; ++p) row.Add(fp[p], cells[b * 3 + p]);
      // Omitting a BI key drops its whole row; an FP key named in omit has no effect here.
      if (bi[b] != omit) mapping.Add(bi[b], row.WriteText());
    }
    CFrec outer;
    // RbtSection::Data puts this text under a key of the same name, so the key occurs at two
    // depths, and this omit governs just the inner one.
    if (omit != u"RBT_RISK_MAPPING_DATA") outer.Add(u"RBT_RISK_MAPPING_DATA", mapping.WriteText());
    return outer.WriteText().Str();
  }
};

}  // namespace qv::testing
