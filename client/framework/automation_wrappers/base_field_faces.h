#pragma once
// The base-field faces most entity wrappers answer right after their first
// base-field face (IBaseField, or IBaseFieldEx where that comes second), in
// the order QueryInterface meets them. One list, so that a wrapper's map
// cannot drop one or swap two of them.
//
//   QV_INTERFACE_MAP_BEGIN(CDashboardPageItem)
//     QV_INTERFACE_AS(IBaseField, IDashboardPageItem)
//     QV_BASE_FIELD_FACES()
//     QV_INTERFACE(IDashboardPageItem)
//     ...
#include "platform/com/object.h"

#define QV_BASE_FIELD_FACES()         \
  QV_INTERFACE(_IBaseField)           \
  QV_INTERFACE(_IBaseFieldInternal)   \
  QV_INTERFACE(IBaseField2)           \
  QV_INTERFACE(IBaseField3)
