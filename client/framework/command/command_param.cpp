/*
 * Turns parameter values into the text and type codes that travel with a statement. ParamsText
 * writes the records in list order and takes each value through ValueText, which ParamTypeOf also
 * uses to measure texts.
 */
#include "client/framework/command/command_param.h"

#include "client/core/records/frec.h"
#include "platform/automation/bstr.h"

namespace {

constexpr int kLongTextLength = 256;

}  // namespace

CBstr ValueText(const VARIANT& value) {
  OwnedVariant plain;
  if (FAILED(plain.CopyFrom(value))) return CBstr();
  if (plain.Get().vt == VT_BSTR) return CBstr(qv::BstrView(plain.Get().bstrVal));
  OwnedVariant text;
  if (FAILED(VariantChangeType(&text.Get(), &plain.Get(), 0, VT_BSTR)) || text.Get().vt != VT_BSTR) return CBstr();
  return CBstr(qv::BstrView(text.Get().bstrVal));
}

// A by-reference number or date counts as the type it points at. Types without a case, such as
// booleans and currency, are judged by the length of their text: 255 characters give kParamText,
// 256 give kParamLongText.
LONG ParamTypeOf(const VARIANT& value) {
  switch (value.vt & ~VT_BYREF) {
    case VT_I2:
    case VT_I4:
    case VT_I1:
    case VT_INT:
      return kParamSigned;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
      return kParamUnsigned;
    case VT_R4:
    case VT_R8:
      return kParamFloat;
    case VT_DATE:
      return kParamDate;
    default:
      return ValueText(value).GetLength() < kLongTextLength ? kParamText : kParamLongText;
  }
}

CBstr ParamsText(const std::vector<CCommandParam>& params) {
  std::u16string text;
  for (const CCommandParam& param : params) {
    CFrec record;
    record.Add(u"0", param.Name);
    record.AddLong(u"1", param.Type);
    record.Add(u"2", ValueText(param.Value.Get()));
    text += record.WriteText().Str();
  }
  return CBstr(std::move(text));
}
