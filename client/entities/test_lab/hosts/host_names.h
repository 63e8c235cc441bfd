#pragma once
// What the host and host-group factories keep to let a name stand where
// the framework expects a key: the key texts of the names already resolved
// (CHostNames, one per factory, shared with its entities so that a new one
// posted files its server key under its name), the placeholder numbers
// given to names the server does not know (one counter per class for the
// whole process, counting down from -1000000), and the characters a name
// may not hold: a comma or an apostrophe would break the comma-separated
// and quoted lists names travel in.
#include <string>
#include <string_view>
#include <unordered_map>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"
#include "platform/locks/ranked.h"
#include "platform/text/case.h"

// The name table: names compared without regard to case. Its leaf lock is
// held only around the map.
class CHostNames {
 public:
  // The key text kept for the name; false when there is none.
  bool Find(std::u16string_view name, CBstr& key) const;
  // Keeps the key text for the name unless it has one already; the text
  // kept is the answer, so that two threads resolving one name agree.
  CBstr Keep(std::u16string_view name, const CBstr& key);
  // The name now has this key text (the server's, once the host exists),
  // whatever it had before.
  void Replace(std::u16string_view name, const CBstr& key);
  void Erase(std::u16string_view name);

 private:
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "host names"};
  std::unordered_map<std::u16string, CBstr, qv::text::NoCaseHash, qv::text::NoCaseEqual> keys_;
};

// Which class's placeholder counter a name takes.
enum class HostKind { kHost, kHostGroup };

// The counter's current value, which it then leaves one lower.
LONG NextPlaceholderKey(HostKind kind);

// The two characters no host or group name may hold, as the error names them.
inline constexpr char16_t kForbiddenHostNameCharacters[] = u",'";
bool HasForbiddenHostNameCharacter(std::u16string_view name);
// Error 5100 with message 237 "The characters ,' are not allowed.".
HRESULT ForbiddenHostNameError();
