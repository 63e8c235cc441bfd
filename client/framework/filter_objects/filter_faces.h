#pragma once
// Two faces of a filter have a member of one name and signature,
// put_Filter: the client's, which checks the condition, and the internal
// one, which takes it as written. A class cannot give one C++ member two
// bodies, so each face hands its put_Filter to a member of its own name.
#include "client/idl/filter.h"
#include "platform/com/dispatch_impl.h"

template <class I>
class CFilterDualFace : public IDispatchImpl<I> {
 public:
  HRESULT put_Filter(BSTR FieldName, BSTR newVal) final { return PutCheckedFilter(FieldName, newVal); }

 protected:
  ~CFilterDualFace() = default;
  virtual HRESULT PutCheckedFilter(BSTR FieldName, BSTR newVal) = 0;
};

class CUncheckedFilterFace : public _IQvFilterInternal2 {
 public:
  HRESULT put_Filter(BSTR FieldName, BSTR newVal) final { return PutUncheckedFilter(FieldName, newVal); }

 protected:
  ~CUncheckedFilterFace() = default;
  virtual HRESULT PutUncheckedFilter(BSTR FieldName, BSTR newVal) = 0;
};
