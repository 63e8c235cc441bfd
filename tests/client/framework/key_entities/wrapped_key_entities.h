#pragma once
// The key-entity fixture with the folder and item factories open; for the
// tests of automation classes over their entities, a new object of a class
// over the entity of an id, and its faces.
#include <gtest/gtest.h>

#include <memory>

#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/idl/factory_faces.h"
#include "platform/com/com_ptr.h"
#include "tests/client/framework/key_entities/key_entities_fixture.h"

namespace qv::testing {

class WrappedKeyEntities : public KeyEntitiesAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyEntitiesAtTheGateway::SetUp());
    folders_ = Factory(kFolderType);
    items_ = Factory(kItemType, 1);
    ASSERT_TRUE(folders_ && items_);
  }

  // A new automation object of class W over the entity of an id; null when
  // any step fails.
  template <class W>
  CComPtr<IDispatch> Wrap(IBaseFactory* factory, LONG id) {
    std::shared_ptr<CQvBaseField> entity = Entity(factory, id);
    if (!entity) return {};
    CComPtr<IDispatch> made;
    if (FAILED(W::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&made)))) return {};
    if (FAILED(AttachEntityToWrapper(made.get(), Link(), entity))) return {};
    return made;
  }
  // The object's face I; null when it has none or there is no object.
  template <class I>
  static CComPtr<I> Face(IUnknown* object) {
    CComPtr<I> face;
    if (object) object->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&face));
    return face;
  }

  CComPtr<IBaseFactory> folders_;
  CComPtr<IBaseFactory> items_;
};

}  // namespace qv::testing
