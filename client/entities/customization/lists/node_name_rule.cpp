/*
 * Keeps one name rule for the whole process behind a leaf lock and supplies a default one on first
 * use. CheckName does not trim, so callers run TrimmedName first and pass its result. The getter
 * returns a shared pointer, so a check can finish on a rule that has since been replaced.
 */
#include "client/entities/customization/lists/node_name_rule.h"

#include <mutex>
#include <string>

#include "client/core/errors/global_errors.h"
#include "platform/locks/ranked.h"

namespace qv::customization {
namespace {

constexpr LONG kInvalidName = 1305;
constexpr UINT kEmptyNameMessage = 397;
constexpr UINT kRefusedCharactersMessage = 237;

class CDefaultNameRule final : public ITreeNodeNameRule {
 public:
  HRESULT CheckName(const CBstr& trimmed, bool slashAllowed) override {
    if (trimmed.IsEmpty()) return Global::MakeQvError(kInvalidName, kEmptyNameMessage, IID_NULL, IID_NULL);
    const std::u16string_view refused = slashAllowed ? u"^*" : u"\\^*";
    if (trimmed.View().find_first_of(refused) == std::u16string_view::npos) return S_OK;
    // The copy gives c_str() a terminated text, which a string_view does not promise.
    const std::u16string set(refused);
    return Global::MakeFormatQvError(kInvalidName, kRefusedCharactersMessage, set.c_str(), nullptr);
  }
};

qv::locks::Mutex ruleLock{qv::locks::Rank::kLeaf, "tree node name rule"};
std::shared_ptr<ITreeNodeNameRule> installedRule;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

std::shared_ptr<ITreeNodeNameRule> TreeNodeNameRule() {
  const std::lock_guard guard(ruleLock);
  // Also runs after a null was set, which is how the default comes back.
  if (!installedRule) installedRule = std::make_shared<CDefaultNameRule>();
  return installedRule;
}

void SetTreeNodeNameRule(std::shared_ptr<ITreeNodeNameRule> rule) {
  const std::lock_guard guard(ruleLock);
  installedRule = std::move(rule);
}

CBstr TrimmedName(const CBstr& name) {
  std::u16string_view text = name.View();
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // A name of blanks only ends up empty here, and the default rule then refuses it with 1305.
  return CBstr(text);
}

}  // namespace qv::customization
