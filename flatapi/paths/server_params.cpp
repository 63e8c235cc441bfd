/*
 * Wraps a connection in a callable that reads the named parameter afresh on each call.
 */
#include "flatapi/paths/server_params.h"

#include "flatapi/late_binding/late_call.h"
#include "platform/com/com_ptr.h"
#include "shared/text/exception.h"

namespace qv::flatapi {

ServerParams ConnectionParams(IDispatch* connection) {
  // The lambda copies this pointer, keeping the connection referenced while the callable lives.
  CComPtr<IDispatch> held(connection);
  return [held](std::string_view name) -> std::string {
    try {
      return GetProperty(held.get(), u"QvParams", {Variant::Text(name)}).AsText();
    } catch (const qv::shared::Exception&) {
      return {};
    }
  };
}

}  // namespace qv::flatapi
