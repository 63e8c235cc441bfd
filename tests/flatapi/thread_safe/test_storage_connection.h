#pragma once
// A connection over a real QvConnection whose tests hand out storage: the
// object model gives a test its extended storage only once the asset
// library names the test's cache folder, which this build does not have
// yet. This class object's connections answer every member from the real
// connection except TestFactory, whose items answer ExtendedStorage with
// the real connection's repository storage bound to the test's server
// folder ("<tests folder>\<id>"). The storage, its transfers, progress and
// cancel are the object model's own.
#include <string>

#include "platform/automation/dispatch.h"
#include "platform/com/class_factory.h"

namespace qv::testing {

class TestStorageClass : public IClassFactory {
 public:
  TestStorageClass(const char* zeph_client_path, std::u16string tests_folder)
      : path_(zeph_client_path), tests_folder_(std::move(tests_folder)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  const char* path_;
  std::u16string tests_folder_;
};

}  // namespace qv::testing
