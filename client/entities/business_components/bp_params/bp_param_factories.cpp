/*
 * Turns the value given to AddItem into the fields sent for a new row, and installs or removes the
 * three factory classes by name. Fields are added just when the reader refuses nothing.
 */
#include "client/entities/business_components/bp_params/bp_param_factories.h"

flows::Refusal CBPIterationFactory::NewValues(const VARIANT& given, CFrec& values) {
  // Starts at -1 to mean no order: 0 is sent as a real order, while a negative number leaves
  // values empty and AddItem then sends no NEW_VALUES.
  LONG order = -1;
  const flows::Refusal refusal = flows::ReadSingleNumber(given, 24005, order);
  if (!refusal && order >= 0) values.AddLong(u"BPI_ORDER", order);
  return refusal;
}

flows::Refusal CBPParamFactory::NewValues(const VARIANT& given, CFrec& values) {
  LONG componentParam = -1;
  const flows::Refusal refusal = flows::ReadSingleNumber(given, 24006, componentParam);
  if (!refusal && componentParam >= 0) values.AddLong(u"BPP_PARAM_ID", componentParam);
  return refusal;
}

flows::Refusal CBPIterationParamFactory::NewValues(const VARIANT& given, CFrec& values) {
  LONG param = 0;
  std::u16string text;
  const flows::Refusal refusal = flows::ReadIterationValue(given, param, text);
  if (!refusal) {
    values.AddLong(u"BPIP_BPP_ID", param);
    values.Add(u"BPIP_VALUE", text);
  }
  return refusal;
}

void RegisterBPParamFactories() {
  InstallKeyedFactory<CBPIterationFactory>(u"CBPIterationFactory");
  InstallKeyedFactory<CBPParamFactory>(u"CBPParamFactory");
  // CBPIteration opens its value factory by this same name, so the two must match.
  InstallKeyedFactory<CBPIterationParamFactory>(u"CBPIterationParamFactory");
}

void UnregisterBPParamFactories() {
  RemoveKeyedFactory(u"CBPIterationFactory");
  RemoveKeyedFactory(u"CBPParamFactory");
  RemoveKeyedFactory(u"CBPIterationParamFactory");
}
