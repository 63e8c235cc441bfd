/*
 * Checks the functions on permission masks, which are hex texts with one bit for each group. Group
 * g is in digit g / 4, and the highest bit of a digit is its lowest group, so 8 is group 0 and 04
 * is group 5. The tests cover combining masks, converting them to and from a LONG whose bit g is
 * group g, changing single groups, and building a mask from a group collection. Trailing zeros are
 * trimmed differently by the different functions.
 */
#include "client/core/permissions/permission_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CBstr Mask(const char16_t* text) { return CBstr(std::u16string_view(text)); }

TEST(PermissionMask, OrAndAnd) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    const char16_t* orResult;
    const char16_t* andResult;
  };
  const Case cases[] = {
      {u"8", u"04", u"84", u"0"},
      {u"84", u"8F", u"8F", u"84"},
      {u"84", u"80", u"84", u"8"},
      {u"800", u"8FF", u"8FF", u"80"},  // only one trailing zero goes
      {u"0", u"0", u"0", u"0"},
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    // The OR result goes behind the text already there, so a caller that wants only the result
    // must pass an empty string.
    CBstr orText(u"x");  // both append
    PermissionMaskOr(orText, Mask(c.a), Mask(c.b));
    EXPECT_EQ(orText.Str(), u"x" + std::u16string(c.orResult));
    CBstr andText;
    PermissionMaskAnd(Mask(c.a), Mask(c.b), andText);
    EXPECT_EQ(andText.Str(), c.andResult);
  }
}

// The bit order turns round: 1 is group 3 and so the value 8. A LONG has room for groups 0 to 31,
// so group 32 in the ninth digit is lost and gives 0.
TEST(PermissionMask, ToLongAndBack) {
  struct Case {
    const char16_t* mask;
    LONG value;
  };
  const Case cases[] = {
      {u"8", 1}, {u"1", 8}, {u"F0000000", 15}, {u"00000001", LONG(0x80000000u)}, {u"", 0}, {u"000000008", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PermissionMaskToLong(Mask(c.mask)), c.value) << int(c.value);

  EXPECT_FALSE(PermissionMaskDiffersFromLong(15, Mask(u"F")));
  EXPECT_TRUE(PermissionMaskDiffersFromLong(0, Mask(u"000000008")));  // group 32
  // 4 is group 1, which is the value 2 and not 1.
  EXPECT_TRUE(PermissionMaskDiffersFromLong(1, Mask(u"4")));
}

// Groups from 0 up to the value's highest set bit are written, and later ones keep their state.
// The value 2 clears group 0 and sets group 1, so the first F becomes 7.
TEST(PermissionMask, FromLongTouchesOnlyTheValuesBits) {
  struct Case {
    const char16_t* before;
    LONG value;
    const char16_t* after;
  };
  const Case cases[] = {
      {u"0", 5, u"A"},
      {u"FF", 2, u"7F"},          // groups 0 and 1 only; the rest stay
      {u"FF", 1, u"FF"},
      {u"8", 0, u"0"},            // 0 clears group 0 only
      {u"0", LONG(0x80000000u), u"00000001"},
      {u"000000008", 3, u"C00000008"},
  };
  for (const Case& c : cases) {
    CBstr mask = Mask(c.before);
    PermissionMaskFromLong(c.value, mask);
    EXPECT_EQ(mask.Str(), c.after);
  }
}

TEST(PermissionMask, GroupTests) {
  EXPECT_TRUE(PermissionMasksIntersect(Mask(u"8"), Mask(u"84")));
  EXPECT_FALSE(PermissionMasksIntersect(Mask(u"04"), Mask(u"8")));  // second digit not looked at
  EXPECT_TRUE(PermissionMasksNotBothZero(Mask(u"0"), Mask(u"00")));
  EXPECT_FALSE(PermissionMasksNotBothZero(Mask(u"0"), Mask(u"0")));
  EXPECT_EQ(PermissionMaskFirstBit(Mask(u"8")), 1);
  EXPECT_EQ(PermissionMaskFirstBit(Mask(u"7")), 0);
  EXPECT_EQ(PermissionMaskFirstBit(Mask(u"")), 0);
  // Group 5 is in digit 5 / 4 = 1, at bit 5 % 4 = 1 from the top, which is 4.
  EXPECT_TRUE(IsGroupInPermissionMask(Mask(u"04"), 5));
  EXPECT_FALSE(IsGroupInPermissionMask(Mask(u"04"), 9));   // past the end
  EXPECT_FALSE(IsGroupInPermissionMask(Mask(u"F"), -1));
  EXPECT_FALSE(IsGroupInPermissionMask(Mask(u"a"), 0));    // lower case is no digit

  // The list is appended to, not replaced. 9 gives groups 0 and 3, and A in the third digit gives
  // 8 and 10.
  std::vector<LONG> ids{99};
  PermissionMaskToGroupList(Mask(u"90A"), ids);
  EXPECT_EQ(ids, (std::vector<LONG>{99, 0, 3, 8, 10}));
}

// Setting a group past the end pads with zeros: group 5 turns 0 into 04. Clearing group 5 in 84
// leaves 80, trimmed to 8. The result tells whether the mask changed; a negative group changes
// nothing.
TEST(PermissionMask, Modify) {
  struct Case {
    const char16_t* before;
    LONG group;
    OLECHAR value;
    const char16_t* after;
    bool changed;
  };
  const Case cases[] = {
      {u"0", 0, u'1', u"8", true},
      {u"8", 3, u'1', u"9", true},
      {u"0", 5, u'1', u"04", true},
      {u"8", 5, u'1', u"84", true},
      {u"84", 5, u'0', u"8", true},
      {u"8", 0, u'0', u"0", true},
      {u"800", 0, u'0', u"0", true},   // every trailing zero goes after a clear
      {u"8", 9, u'0', u"8", false},    // unchanged: the old text, unpadded
      {u"84", 5, u'1', u"84", false},
      {u"", 1, u'1', u"4", true},
      {u"8", -4, u'1', u"8", false},
  };
  for (const Case& c : cases) {
    CBstr mask = Mask(c.before);
    EXPECT_EQ(ModifyPermissionForGroupInMask(mask, c.group, c.value), c.changed) << int(c.group);
    EXPECT_EQ(mask.Str(), c.after) << int(c.group);
  }
}

class FakeGroups : public IUserGroupIds {
 public:
  explicit FakeGroups(std::vector<LONG> ids, HRESULT failAt = S_OK) : ids_(std::move(ids)), failure_(failAt) {}
  HRESULT GetCount(LONG* count) override {
    *count = static_cast<LONG>(ids_.size());
    return S_OK;
  }
  HRESULT GetGroupId(LONG item, LONG* groupId) override {
    if (item < 1 || item > static_cast<LONG>(ids_.size())) return E_INVALIDARG;
    // The failure comes only at the last item, so the caller has already read the earlier ids when
    // it happens.
    if (FAILED(failure_) && item == static_cast<LONG>(ids_.size())) return failure_;
    *groupId = ids_[item - 1];
    return S_OK;
  }

 private:
  std::vector<LONG> ids_;
  HRESULT failure_;
};

TEST(PermissionMask, FromGroupCollection) {
  struct Case {
    std::vector<LONG> ids;
    HRESULT hr;
    const char16_t* mask;
  };
  // Groups must be joined by OR: adding 8 twice for a repeated group 0 would give 16, which is no
  // hex digit. The highest group accepted is 511. A null mask marks the row checked by length and
  // last digit.
  const Case cases[] = {
      {{}, S_OK, u"0"},
      {{0}, S_OK, u"8"},
      {{3, 0}, S_OK, u"9"},
      {{5}, S_OK, u"04"},
      {{0, 0}, S_OK, u"8"},  // a repeated group stays a valid digit
      {{511}, S_OK, nullptr},
      {{512}, E_INVALIDARG, u"keep"},
      {{-1}, E_INVALIDARG, u"keep"},
  };
  for (const Case& c : cases) {
    FakeGroups groups(c.ids);
    // On success the old text is replaced, and on a refused id it stays.
    CBstr mask(u"keep");
    EXPECT_EQ(MaskFromGroupCollection(groups, mask), c.hr);
    if (c.mask) {
      EXPECT_EQ(mask.Str(), c.mask);
    } else {
      // Group 511 is in digit 511 / 4 = 127, the 128th, at its lowest bit, as 511 % 4 is 3.
      EXPECT_EQ(mask.GetLength(), 128);
      EXPECT_EQ(mask.Str().back(), u'1');
    }
  }
  FakeGroups failing({1, 2}, E_FAIL);
  CBstr mask;
  EXPECT_EQ(MaskFromGroupCollection(failing, mask), E_FAIL);
}

}  // namespace
