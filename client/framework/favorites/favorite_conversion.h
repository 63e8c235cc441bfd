#pragma once
// The favorites conversion component: a component outside the client,
// registered on the machine, that turns a filter given as XML into a
// filter text. It is created in process for each conversion.
#include "client/idl/connection.h"
#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"

inline constexpr CLSID kFavoritesConversionClsid = qv::GuidFrom("9EF889B8-DEC4-4503-8918-D7B39049BE45");

struct IFavoritesConversion : public IUnknown {
  static constexpr IID kIid = qv::GuidFrom("A0FAC486-6340-48E5-9096-456F14E57219");
  virtual HRESULT Convert(IQvConnection* connection, BSTR filterXml, BSTR* filterText) = 0;
};
