#pragma once
// The extensions the connection names that were created for this process:
// each entry's descriptor (the connection's extension object) and its
// user-interface object.
#include <cstddef>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"

namespace qv::ui {

class TEnabledExtensionsList {
 public:
  void Add(IDispatch* descriptor, IDispatch* handler);
  void Clear() { entries_.clear(); }
  std::size_t Count() const { return entries_.size(); }
  // Null for an index out of range.
  IDispatch* GetHandler(std::size_t index) const;
  IDispatch* GetDescriptor(std::size_t index) const;

 private:
  struct Entry {
    CComPtr<IDispatch> descriptor;
    CComPtr<IDispatch> handler;
  };
  std::vector<Entry> entries_;
};

// What the loading reports instead of showing it itself.
using TExtensionFailure = void (*)(const char* message, const char* details);

struct IGlobalNBContextFace;

// Asks the connection for its extensions (GetExtensions(1)) and, for each
// entry in order whose UIDataProviderId is a braced class id, creates that
// class in this process, calls its Init with the connection and adds it.
// Only classes the machine's allow-list names are created; another id is
// skipped and logged. An entry whose id is no 38-character braced class id
// is skipped silently; any other failure goes to `failed` with the text
// "Extensibility: Failed to Create Extension" and loading goes on. An
// object that answers IGlobalNBContextClient is handed `context` (when
// given) after its Init.
void LoadEnabledExtensions(IDispatch* connection, TEnabledExtensionsList& list, TExtensionFailure failed,
                           IGlobalNBContextFace* context = nullptr);

}  // namespace qv::ui
