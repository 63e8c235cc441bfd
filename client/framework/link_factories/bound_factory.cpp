#include "client/framework/link_factories/bound_factory.h"

HRESULT BindToOwnerText(CBaseFactory& factory, LONG ownerTypeCode, const CBstr& ownerText, bool ownerIsVirtual,
                        const CRemApiLinkXPtr& link) {
  VARIANT named;
  VariantInit(&named);
  named.vt = VT_BSTR;
  named.bstrVal = ownerText;  // the text's own BSTR, lent for the call
  return factory.InitializeFactory(ownerTypeCode, named, ownerIsVirtual, link);
}
