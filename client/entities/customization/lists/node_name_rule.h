#pragma once
// The check of a tree node's new name: the rule the test plan's folders
// and the customization lists share. It is replaceable, so that the test
// plan's own rule, when it comes, serves both; until then the rule below
// holds: the trimmed name must not be empty (1305, message 397) and must
// not hold \ ^ or * (^ and * only, where the site allows slashes) (1305,
// message 237 naming the refused characters).
#include <memory>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

namespace qv::customization {

class ITreeNodeNameRule {
 public:
  virtual ~ITreeNodeNameRule() = default;
  // S_OK, or the refusal with its error information.
  virtual HRESULT CheckName(const CBstr& trimmed, bool slashAllowed) = 0;
};

// The rule in force; never null.
std::shared_ptr<ITreeNodeNameRule> TreeNodeNameRule();
// Replaces it; null puts the rule above back.
void SetTreeNodeNameRule(std::shared_ptr<ITreeNodeNameRule> rule);

// Blanks (space, tab, line ends) cut from both ends.
CBstr TrimmedName(const CBstr& name);

}  // namespace qv::customization
