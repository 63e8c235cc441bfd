/*
 * Turns one KPITypes row into a KPITypeValues record. Each column is fetched from the row by name:
 * texts are kept as they come, numbers go through DecimalOf or RealOf, and flags through Flag. The
 * function holds no state and reports no error, so a bad number shows up as 0, not as a failure.
 */
#include "client/entities/customization/breakdown/kpi_type_record.h"

#include "client/entities/customization/breakdown/number_text.h"

namespace qv::customization {
namespace {

// Only the first character counts, in either case: "Y" and "yes" are true, while "N", "1", " Y"
// and an empty text are false.
bool Flag(const CBstr& text) { return !text.IsEmpty() && (text.View()[0] == u'Y' || text.View()[0] == u'y'); }

}  // namespace

KPITypeValues ReadKPITypeRecord(const SectionData& row) {
  KPITypeValues values;
  values.name = row.Value(u"KPIT_NAME");
  values.measurementType = row.Value(u"KPIT_MEASUREMENT_TYPE");
  values.entityType = row.Value(u"KPIT_ENTITY_TYPE");
  // An id that is no number becomes 0, not the -1 that a fresh KPITypeValues starts with.
  values.id = DecimalOf(row.Value(u"KPIT_ID"));
  values.isTemplate = Flag(row.Value(u"IS_TEMPLATE"));
  values.description = row.Value(u"KPIT_DESCRIPTION");
  // Read as a whole number, so "7.5" gives 7 here, whereas the tolerance below keeps its fraction.
  values.defaultTargetValue = DecimalOf(row.Value(u"KPIT_DEFAULT_TARGET_VALUE"));
  values.numeratorFunctionName = row.Value(u"KPIT_NUM_FUNCTION_NAME");
  values.numeratorFunctionSumField = row.Value(u"KPIT_NUM_FUNCTION_FIELD");
  values.numeratorFilter = row.Value(u"KPIT_NUM_FILTER");
  values.numeratorTransitionField = row.Value(u"KPIT_NUM_TRANSITION_FIELD");
  values.numeratorTransitionFrom = row.Value(u"KPIT_NUM_TRANSITION_FROM");
  values.numeratorTransitionTo = row.Value(u"KPIT_NUM_TRANSITION_TO");
  values.numeratorTransitionPeriod = row.Value(u"KPIT_NUM_TRANSITION_PERIOD");
  values.denominatorFunctionName = row.Value(u"KPIT_DEN_FUNCTION_NAME");
  values.denominatorFunctionSumField = row.Value(u"KPIT_DEN_FUNCTION_FIELD");
  values.denominatorFilter = row.Value(u"KPIT_DEN_FILTER");
  values.denominatorTransitionField = row.Value(u"KPIT_DEN_TRANSITION_FIELD");
  values.denominatorTransitionFrom = row.Value(u"KPIT_DEN_TRANSITION_FROM");
  values.denominatorTransitionTo = row.Value(u"KPIT_DEN_TRANSITION_TO");
  values.denominatorTransitionPeriod = row.Value(u"KPIT_DEN_TRANSITION_PERIOD");
  // A row without the column is not better when higher: the flag is read,
  // not defaulted.
  values.betterWhenHigher = Flag(row.Value(u"KPIT_TREND_GROWS")) ? VARIANT_TRUE : VARIANT_FALSE;
  values.defaultTolerance = RealOf(row.Value(u"KPIT_DEFAULT_TOLERANCE"));
  values.updated = false;
  return values;
}

}  // namespace qv::customization
