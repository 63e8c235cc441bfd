#pragma once
// ISupportErrorInfo for a class whose error information belongs to one
// interface.
#include "platform/errors/errorinfo.h"

template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }

 protected:
  ~ISupportErrorInfoImpl() = default;
};
