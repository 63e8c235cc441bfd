#pragma once
// Names with white space around them, as every tree's name check trims
// them alike (the customization lists' nodes, the test and library
// folders): the blank, the ASCII controls tab to carriage return and the
// Unicode space separators; a name of white space alone is empty, refused
// with 1305 "Invalid  name. Empty name is not allowed".
namespace qv::testing {

struct SpacedName {
  const char16_t* given;
  const char16_t* trimmed;  // null: refused as empty
};

inline constexpr SpacedName kSpacedNames[] = {
    {u" \tTabbed\r\n", u"Tabbed"},
    {u"\v\fFormed\f\v", u"Formed"},
    {u"\u00A0Wide\u3000", u"Wide"},
    {u"\v\f", nullptr},
    {u" \u2003 ", nullptr},
};

inline constexpr const char16_t* kEmptyNameMessage = u"Invalid  name. Empty name is not allowed";

}  // namespace qv::testing
