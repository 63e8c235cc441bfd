// A small in-process server for hosts that create the connection by class
// id through the registry (the C host): registered as the connection
// class's InprocServer32 in a test's own registry, it hands out forwarding
// connections over real ones of ZephClient. The version they answer comes
// from the environment variable QV_TEST_NBVERSION ("10.0", or "fail").
#include <cstdlib>

#include "client/idl/connection.h"
#include "tests/flatapi/support/forwarding_connection.h"
#include "tests/test_paths.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                             void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_QvConnection) return CLASS_E_CLASSNOTAVAILABLE;
  static qv::testing::ForwardingClass forwarding(QV_ZEPH_CLIENT_PATH,
                                                 qv::testing::ParseNamedVersion(std::getenv("QV_TEST_NBVERSION")));
  return forwarding.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return S_FALSE; }
