/*
 * Parses parameters out of a free text and puts their values in their place. put_Text stores the
 * text and fills the parser's entries from it; EvaluateText later works on that same stored text,
 * and get_Text returns the result. The object lock guards the text and is taken before the parser
 * lock where both are needed. CreateTextParser makes the object and hands it out as an IDispatch.
 */
#include "client/entities/test_plan/step_params/text_parser.h"

#include <mutex>

#include "client/core/xmlset/gen_exception.h"

namespace qv::test_plan {
namespace {

constexpr LONG kFreeTextKind = 94;

// An optional text argument, or its default when absent.
std::u16string TextOr(const VARIANT& argument, std::u16string_view fallback) {
  if (IsMissingArgument(argument)) return std::u16string(fallback);
  VARIANT text;
  VariantInit(&text);
  // The argument may be of another type as long as it converts: the number 5 is taken as "5". The
  // converted copy belongs to this function, hence the VariantClear below.
  if (FAILED(VariantChangeType(&text, &argument, 0, VT_BSTR))) {
    throw CGenException(E_INVALIDARG, u"The argument is not a text.");
  }
  // A null BSTR is a valid empty text, but a string cannot be built from a null pointer.
  std::u16string value = text.bstrVal ? std::u16string(text.bstrVal) : std::u16string();
  VariantClear(&text);
  return value;
}

LONG NumberOr(const VARIANT& argument, LONG fallback) {
  if (IsMissingArgument(argument)) return fallback;
  VARIANT number;
  VariantInit(&number);
  // A text such as "12" converts to 12. The result is a plain number that owns no memory, so it
  // needs no VariantClear.
  if (FAILED(VariantChangeType(&number, &argument, 0, VT_I4))) {
    throw CGenException(E_INVALIDARG, u"The argument is not a number.");
  }
  return number.lVal;
}

}  // namespace

CTextParser::CTextParser() {
  // Makes the parser usable without a call to Initialize.
  InitializeParser(kFreeTextKind, false, -1, kHtmlStart, kHtmlEnd, u"?", u"Text", MarkerChoice::kByText);
}

HRESULT CTextParser::Initialize(VARIANT StartClose, VARIANT EndClose, VARIANT TypeClose, VARIANT MaxLen,
                                VARIANT DefaultType) {
  QV_PARAM_TRACE("Initialize");
  return Guarded([&] {
    // These defaults differ from the constructor's settings, so Initialize without arguments does
    // not restore the initial state: it sets "<%", "%>" and the type "string". All arguments are
    // converted before the parser is touched, so a bad one leaves its settings as they were.
    const std::u16string start = TextOr(StartClose, u"<%");
    const std::u16string end = TextOr(EndClose, u"%>");
    const std::u16string separator = TextOr(TypeClose, u"?");
    const LONG maxLength = NumberOr(MaxLen, -1);
    const std::u16string defaultType = TextOr(DefaultType, u"string");
    // The caller chose the markers: they hold for every text from now on.
    InitializeParser(kFreeTextKind, false, maxLength, start, end, separator, defaultType,
                     MarkerChoice::kConfigured);
  });
}

HRESULT CTextParser::get_Text(BSTR* pVal) {
  QV_PARAM_TRACE("get_Text");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Guarded([&] {
    const std::lock_guard guard(ObjectLock());
    *pVal = CBstr(text_).AllocSysString();
  });
}

HRESULT CTextParser::put_Text(BSTR newVal) {
  QV_PARAM_TRACE("put_Text");
  return Guarded([&] {
    const std::lock_guard guard(ObjectLock());
    // The text is stored before it is parsed and stays stored if the parsing throws.
    text_ = Text(newVal);
    const std::lock_guard parsing(ParserLock());
    Parser().ParseText(text_, {}, false, {});
  });
}

HRESULT CTextParser::EvaluateText() {
  QV_PARAM_TRACE("EvaluateText");
  bool resolved = false;
  const HRESULT hr = Guarded([&] {
    const std::lock_guard guard(ObjectLock());
    const std::lock_guard parsing(ParserLock());
    // The stored text itself is passed, not a copy, so get_Text returns the replaced text
    // afterwards.
    resolved = Parser().ReplaceParameters(text_, {});
  });
  if (FAILED(hr)) return hr;
  // S_FALSE is a success code: a caller that tests only for failure will not notice that the
  // replacing returned false.
  return resolved ? S_OK : S_FALSE;
}

HRESULT CTextParser::SetParamType(VARIANT vParam, BSTR newType) {
  QV_PARAM_TRACE("SetParamType");
  return Guarded([&] { ChangeType(vParam, Text(newType)); });
}

HRESULT CTextParser::GetBaseValue(VARIANT vParam, VARIANT_BOOL* HasBaseValue, BSTR* pVal) {
  QV_PARAM_TRACE("GetBaseValue");
  if (!HasBaseValue || !pVal) return E_POINTER;
  *HasBaseValue = VARIANT_FALSE;
  *pVal = nullptr;
  return Guarded([&] {
    const auto [has, value] = BaseValueOf(vParam);
    *HasBaseValue = has ? VARIANT_TRUE : VARIANT_FALSE;
    *pVal = CBstr(value).AllocSysString();
  });
}

HRESULT CreateTextParser(IDispatch** parser) {
  if (!parser) return E_POINTER;
  *parser = nullptr;
  CComObject<CTextParser>* made = nullptr;
  // The constructor sets up the parser and may run out of memory; the exception must not leave a
  // function that reports by HRESULT.
  try {
    const HRESULT hr = CComObject<CTextParser>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // CreateInstance hands out the object without a reference. This pointer takes the first one, so
  // the object is destroyed on return if QueryInterface fails; otherwise the caller's reference
  // keeps it alive.
  CComPtr<CComObject<CTextParser>> held(made);
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(parser));
}

}  // namespace qv::test_plan
