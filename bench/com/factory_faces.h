#pragma once
// The objects of the multi-face late-binding benchmark, made in another
// translation unit so that calls go through the virtual table as a
// client's calls do.
#include "client/idl/factory_base.h"

// A defect factory's primary IDispatch over its six dual faces.
IDispatch* NewBenchFactory();

struct FactoryBaselineCallee {
  virtual ~FactoryBaselineCallee() = default;
  virtual HRESULT Call(int id, BSTR argument, VARIANT_BOOL* result) = 0;
};
FactoryBaselineCallee* NewFactoryBaselineCallee();
