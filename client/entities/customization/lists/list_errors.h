#pragma once
// The product errors of the customization lists, and the boundary every
// automation member of the lists goes through: a COM error keeps its code
// and text, anything else raised becomes 5000.
#include <exception>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/caught_error.h"
#include "platform/automation/hresult.h"

namespace qv::customization::lists {

inline constexpr LONG kGeneralError = 1002;
inline constexpr LONG kDuplicateName = 1080;
inline constexpr LONG kNodeIndex = 1023;
inline constexpr LONG kDeletedNode = 6002;
inline constexpr LONG kUnexpected = 5000;

inline constexpr UINT kSameNameMessage = 271;         // Multiple nodes with the same name.
inline constexpr UINT kIllegalActionMessage = 272;    // Illegal action performed.
inline constexpr UINT kDeletedNodeMessage = 273;      // Cannot perform actions on deleted node.
inline constexpr UINT kDeletedParentMessage = 274;    // Cannot add a child to the previously deleted node
inline constexpr UINT kDeletedNodesMessage = 275;     // Cannot perform actions on deleted nodes.
inline constexpr UINT kEmptyParameterMessage = 236;   // Unexpected empty parameter.
inline constexpr UINT kChildOutOfRangeMessage = 396;  // Child node index out of range.
inline constexpr UINT kNoChildrenMessage = 404;       // Node has no children.

inline HRESULT Fail(LONG code, UINT messageId) { return Global::MakeQvError(code, messageId, IID_NULL, IID_NULL); }
inline HRESULT Fail(LONG code, const char16_t* text) { return Global::MakeQvError(code, text, IID_NULL, IID_NULL); }

template <class F>
HRESULT Guarded(F&& body) {
  try {
    return body();
  } catch (...) {
    return CaughtError(IID_NULL, IID_NULL);
  }
}

}  // namespace qv::customization::lists
