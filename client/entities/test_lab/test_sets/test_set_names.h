#pragma once
// The rules test-set names follow wherever a name is given (the factory's
// AddItem, the test set's Name and its name column): the name is trimmed
// at both ends first, so that a name padded with blanks cannot pass for
// another; none may be "DEFAULT" in any case, the default test set's.
#include <string_view>

#include "client/core/text/cbstr.h"

// The text without white space at either end.
CBstr TrimmedTestSetName(std::u16string_view name);
// Whether a trimmed name is the default test set's.
bool IsDefaultTestSetName(std::u16string_view trimmed);
// The characters a new test set's name may not hold, one after the other.
inline constexpr char16_t kForbiddenTestSetNameCharacters[] = u"\\^,\"*";
bool HasForbiddenTestSetNameCharacter(std::u16string_view name);
