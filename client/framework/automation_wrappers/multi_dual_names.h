#pragma once
// The member names of an ordered list of dual faces, merged into one table:
// a name belongs to the first face that declares it. Late binding on an
// object with many faces then costs one lookup, whichever face the name is
// found in. Built once and never changed, so any thread may read it.
#include <cstdint>
#include <cstddef>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/com/dispatch_table_fwd.h"

class XMultiDualNames {
 public:
  struct Found {
    UINT face;   // the position of the face in the list
    DISPID id;   // the member's own dispatch id within that face
  };

  explicit XMultiDualNames(std::vector<const qv::com::InterfaceDesc*> faces);
  XMultiDualNames(const XMultiDualNames&) = delete;
  XMultiDualNames& operator=(const XMultiDualNames&) = delete;

  // Null when no face declares the name; names compare without regard to
  // case.
  const Found* Find(const OLECHAR* name) const;
  const std::vector<const qv::com::InterfaceDesc*>& Faces() const { return faces_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t raw[2] = {0, 0};  // the first 8 characters, four to a word
    const char16_t* name = nullptr;  // null: a free slot
    std::size_t length = 0;
    Found found{};
  };
  void Add(const char16_t* name, Found found);

  std::vector<const qv::com::InterfaceDesc*> faces_;
  std::vector<Slot> slots_;  // open addressing, a power of two, at most half full
};
