// An entity named on the debugger output channel by its own class, so that
// a dump taken through the base tells which kind of item it was.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "client/framework/entity_object/qv_base_field.h"
#include "platform/system/debug_output.h"

void CQvBaseField::DebugDump() {
  if (!qv::sys::DebugOutputWanted()) return;
  const char* mangled = typeid(*this).name();
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                               &std::free);
  const std::string name = status == 0 && demangled ? demangled.get() : mangled;
  OutputDebugStringA(("<CBase><![CDATA[" + name + "]]></CBase>\r\n").c_str());
}
