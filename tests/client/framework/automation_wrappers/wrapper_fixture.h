#pragma once
// An entity test around one automation object of an entity class: the
// link it is attached with, the object and its faces.
#include <gtest/gtest.h>

#include "client/core/link/server_link.h"
#include "platform/com/com_ptr.h"
#include "tests/client/framework/entity_object/entity_fixture.h"

namespace qv::testing {

// The late-bound id of member `id` of the dual face registered in place
// `face` (0 the class's own).
constexpr DISPID FaceTag(UINT face, DISPID id) { return static_cast<DISPID>((face << 16) + id); }

class WrapperFixture : public EntityTest {
 protected:
  // The face I of the object (of `of` when given), expected to be there.
  template <class I>
  CComPtr<I> Face(IUnknown* of = nullptr) {
    CComPtr<I> face;
    EXPECT_EQ((of ? of : object.get())->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&face)), S_OK);
    return face;
  }

  CRemApiLinkXPtr link;
  CComPtr<IDispatch> object;
};

}  // namespace qv::testing
