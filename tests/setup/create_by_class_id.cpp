// Creates an object by its class id in a process of its own, as a host
// that finds a server only through the registry: exit status 0 when the
// object was made.
#include <cstdio>
#include <string>

#include "platform/automation/guid.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/text/utf.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CLSID clsid{};
  const std::u16string text = qv::text::Utf8ToUtf16(argv[1]);
  if (FAILED(CLSIDFromString(text.c_str(), &clsid))) return 3;
  IUnknown* object = nullptr;
  const HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
  std::printf("0x%08X\n", static_cast<unsigned>(hr));
  if (object) object->Release();
  CoUninitialize();
  return hr == S_OK ? 0 : 1;
}
