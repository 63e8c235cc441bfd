#pragma once
// One event of the connection's progress relay waiting for its turn to
// reach the sinks. The relay queues events under its progress lock and
// delivers them with that lock let go, so the event keeps its own copy of
// the text the transport lent for the length of its call.
#include <array>
#include <cstddef>
#include <memory>

#include "platform/automation/bstr.h"
#include "platform/automation/types.h"
#include "platform/com/connection_point.h"

struct CProgressEvent {
  struct FreeText {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
  };

  CProgressEvent(const qv::com::ConnectionPoint& to, DISPID event) : point(&to), id(event) {}

  const qv::com::ConnectionPoint* point;
  DISPID id;
  // The event's arguments: `longCount` numbers, then the text if hasText.
  std::array<LONG, 2> longs{};
  std::size_t longCount = 0;
  bool hasText = false;
  std::unique_ptr<OLECHAR, FreeText> text;

  void AddLong(LONG value) { longs[longCount++] = value; }
  // A copy of `value` (null stays null), length and embedded NULs kept.
  void SetText(BSTR value) {
    hasText = true;
    if (value) text.reset(SysAllocStringLen(value, SysStringLen(value)));
  }
};
