#pragma once
// The text parser a client fills and evaluates (class TextParser): it finds
// the parameters written inside a text, takes their values and replaces
// them in the text. Until Initialize it reads "<<<"/">>>" in a plain text
// and "&lt;&lt;&lt;"/"&gt;&gt;&gt;" in an HTML one; Initialize sets the
// markers it reads from then on.
#include <string>

#include "client/entities/test_plan/step_params/param_object_faces.h"
#include "client/idl/step_params.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::test_plan {

class CTextParser : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CTextParser, &CLSID_TextParser>,
                    public CParamObjectFaces<ITextParser, &CLSID_TextParser>,
                    public ISupportErrorInfoImpl<&IID_ITextParser>,
                    public _ITextParserInternal {
 public:
  QV_INTERFACE_MAP_BEGIN(CTextParser)
    QV_INTERFACE(ITextParser)
    QV_INTERFACE_AS(IDispatch, ITextParser)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(_ITextParserInternal)
  QV_INTERFACE_MAP_END()

  CTextParser();

  // ITextParser beside the shared members.
  HRESULT Initialize(VARIANT StartClose, VARIANT EndClose, VARIANT TypeClose, VARIANT MaxLen,
                     VARIANT DefaultType) override;
  HRESULT get_Text(BSTR* pVal) override;
  HRESULT put_Text(BSTR newVal) override;
  HRESULT EvaluateText() override;

  // _ITextParserInternal.
  HRESULT SetParamType(VARIANT vParam, BSTR newType) override;
  HRESULT GetBaseValue(VARIANT vParam, VARIANT_BOOL* HasBaseValue, BSTR* pVal) override;

 private:
  std::u16string text_;  // under the object lock
};

// A new text parser as the connection hands it out.
HRESULT CreateTextParser(IDispatch** parser);

}  // namespace qv::test_plan
