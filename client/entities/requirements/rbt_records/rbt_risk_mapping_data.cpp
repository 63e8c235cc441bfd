/*
 * Keeps a three-by-three table of risk levels and converts it to and from record text nested as
 * outer record, mapping, row and cell. The numbers in the array become level names in the text,
 * through RiskLevelOf when reading and RiskLevelName when writing. PutCell stores any number, so a
 * bad one shows up only when the text is written.
 */
#include "client/entities/requirements/rbt_records/rbt_risk_mapping_data.h"

#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/entities/requirements/rbt_records/must_record.h"
#include "client/entities/requirements/rbt_records/rbt_levels.h"
#include "platform/errors/com_error.h"

using qv::rbt::InRange;
using qv::rbt::InvalidParam;

namespace {

// The outer record's only key names the inner one again.
constexpr std::u16string_view kMapping = u"RBT_RISK_MAPPING_DATA";
// The index plus one is the level number, here and in the columns.
constexpr std::u16string_view kBiRows[] = {u"RBT_BI_A", u"RBT_BI_B", u"RBT_BI_C"};
constexpr std::u16string_view kFpColumns[] = {u"RBT_FP_HIGH", u"RBT_FP_MEDIUM", u"RBT_FP_LOW"};

// Row 3, column 1 gives 2 * 3 + 0 = slot 6. Nothing is checked here, so callers keep both
// arguments within 1 to 3.
constexpr std::size_t CellOf(LONG row, LONG column) { return static_cast<std::size_t>((row - 1) * 3 + (column - 1)); }

}  // namespace

void CRBTRiskMappingData::Clear() { values_.fill(qv::rbt::kNotSet); }

HRESULT CRBTRiskMappingData::GetCell(LONG bi, LONG fp, LONG& risk) const {
  if (!InRange(bi, 3) || !InRange(fp, 3)) return InvalidParam(qv::rbt::kBadBiLevel);
  risk = values_[CellOf(bi, fp)];
  return S_OK;
}

HRESULT CRBTRiskMappingData::PutCell(LONG bi, LONG fp, LONG risk) {
  if (!InRange(bi, 3) || !InRange(fp, 3)) return InvalidParam(qv::rbt::kBadBiLevel);
  values_[CellOf(bi, fp)] = risk;
  return S_OK;
}

HRESULT CRBTRiskMappingData::ReadRiskMapping(const CBstr& text) {
  try {
    CFrec outer;
    qv::rbt::ReadFirstRecord(text, outer);
    CFrec mapping;
    if (const HRESULT hr = qv::rbt::TakeMustRecord(outer, kMapping, mapping); FAILED(hr)) return hr;
    CFrec rows[3];
    // All three rows are taken before any cell is stored, so a missing row changes nothing.
    for (int b = 0; b < 3; ++b) {
      if (const HRESULT hr = qv::rbt::TakeMustRecord(mapping, kBiRows[b], rows[b]); FAILED(hr)) return hr;
    }
    for (LONG b = 1; b <= 3; ++b) {
      for (LONG p = 1; p <= 3; ++p) {
        const LONG risk = qv::rbt::RiskLevelOf(rows[b - 1].Get(kFpColumns[p - 1]).View());
        // Returning here keeps the cells already stored: a bad name in row 2, column 1 leaves row
        // 1 new and the rest old.
        if (risk == 0) return InvalidParam(qv::rbt::kBadTestingLevel);
        values_[CellOf(b, p)] = risk;
      }
    }
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  } catch (...) {
    return Global::MakeQvError(5000, IID_NULL, IID_NULL);
  }
}

HRESULT CRBTRiskMappingData::WriteRiskMapping(CBstr& text) const {
  // The caller gets an empty text on every failure, as the result is assigned only once all nine
  // cells have names.
  text = CBstr();
  try {
    CFrec mapping;
    for (LONG b = 1; b <= 3; ++b) {
      CFrec row;
      for (LONG p = 1; p <= 3; ++p) {
        const std::u16string_view name = qv::rbt::RiskLevelName(values_[CellOf(b, p)]);
        // Catches cells never set as well, since kNotSet has no name.
        if (name.empty()) return InvalidParam(qv::rbt::kBadTestingLevel);
        row.Add(kFpColumns[p - 1], name);
      }
      mapping.Add(kBiRows[b - 1], row.WriteText());
    }
    CFrec outer;
    outer.Add(kMapping, mapping.WriteText());
    text = outer.WriteText();
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  } catch (...) {
    return Global::MakeQvError(5000, IID_NULL, IID_NULL);
  }
}
