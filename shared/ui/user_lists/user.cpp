/*
 * Answers a light user's properties by reading the attached object anew on each call; no value
 * read is cached.
 */
#include "shared/ui/user_lists/user.h"

#include "shared/ui/user_lists/late_reads.h"

namespace qv::ui {

std::u16string TUser::Read(std::u16string_view member) const {
  return user_ ? ReadText(user_.get(), member) : std::u16string();
}

std::u16string TUser::Address() const { return Read(u"Address"); }
std::u16string TUser::Email() const { return Read(u"Email"); }
std::u16string TUser::FullName() const { return Read(u"FullName"); }
std::u16string TUser::Phone() const { return Read(u"Phone"); }
std::u16string TUser::LoginName() const { return user_ ? Read(u"Name") : plainName_; }

std::u16string TUser::GroupName() const {
  if (!user_ || groupPosition_ < 1) return {};
  const auto groups = ListObjects(ReadObject(user_.get(), u"GroupsList", true).get());
  // Positions count from 1, so position 2 of three groups reads groups[1], and position 4 gives an
  // empty text.
  if (static_cast<std::size_t>(groupPosition_) > groups.size()) return {};
  return ReadText(groups[groupPosition_ - 1].get(), u"Name");
}

void TUser::SetCustomizationUser(IDispatch* user) {
  // The first user attached stays. A null is ignored, so a later call can still attach one.
  if (user_ || !user) return;
  user_ = user;
  kind_ = kCustomizationUserKind;
}

}  // namespace qv::ui
