/*
 * Answers by a chain of calls: the link gives the test factory, the factory the test, the test its
 * configuration factory, that the configuration, which is asked for its active relation. Each step
 * needs the object from the one before, so the first failure or missing interface ends the chain
 * with "NO", as does an exception.
 */
#include "client/entities/test_plan/test_configs/config_has_data.h"

#include "client/idl/factory_base.h"
#include "client/idl/test_plan.h"
#include "platform/com/com_ptr.h"

namespace {

HRESULT ItemOf(IBaseFactory* factory, LONG id, IDispatch** item) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  return factory->get_Item(key, item);
}

// Null comes back both for a null object and for one without the interface, so callers check the
// pointer, not an HRESULT.
template <class I>
CComPtr<I> As(IUnknown* object) {
  CComPtr<I> face;
  if (object) object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
  return face;
}

bool HasData(const CRemApiLinkXPtr& link, LONG configId, LONG testId) {
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> testsObject;
  if (FAILED(asking.GetFactoryByType(10, &testsObject))) return false;
  const CComPtr<IBaseFactory> tests = As<IBaseFactory>(testsObject.get());
  CComPtr<IDispatch> testObject;
  if (!tests || FAILED(ItemOf(tests.get(), testId, &testObject))) return false;
  const CComPtr<ITest3> test = As<ITest3>(testObject.get());
  CComPtr<IDispatch> configsObject;
  if (!test || FAILED(test->get_TestConfigFactory(&configsObject))) return false;
  const CComPtr<IBaseFactory> configs = As<IBaseFactory>(configsObject.get());
  CComPtr<IDispatch> configObject;
  if (!configs || FAILED(ItemOf(configs.get(), configId, &configObject))) return false;
  const CComPtr<ISupportDataRelation> relations = As<ISupportDataRelation>(configObject.get());
  CComPtr<IDispatch> relation;
  if (!relations || FAILED(relations->GetActiveDataRelation(&relation))) return false;
  // The call can succeed with no relation, as with static data, so the pointer decides.
  return static_cast<bool>(relation);
}

}  // namespace

CBstr TestConfigHasData(const CRemApiLinkXPtr& link, LONG configId, LONG testId) {
  try {
    return CBstr(HasData(link, configId, testId) ? u"YES" : u"NO");
  } catch (...) {
    return CBstr(u"NO");
  }
}
