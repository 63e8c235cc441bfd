#pragma once
// The sections one load may touch, with the options of that load. A set
// is built per load and never shared between threads.
#include <string_view>
#include <vector>

namespace qv::customization {

struct SectionNameSet {
  std::vector<std::u16string_view> names;
  // Each applied text is written to its section's cache file.
  bool writeCache = false;
  // The "Users" entry holds only the logged-in user.
  bool loggedInUserOnly = false;
  // A background section's gate is released once the section is applied.
  bool releaseSectionLocks = false;
  // The workflow's script flags are cleared before the answer is applied.
  bool resetWorkflowFlags = true;

  bool Contains(std::u16string_view name) const;
};

}  // namespace qv::customization
