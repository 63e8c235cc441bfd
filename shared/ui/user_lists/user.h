#pragma once
// A light user object of the user lists: a customization user of the
// object model (read by member name), the group it is listed for, or a
// plain name for an entry that stands for no real user ("[CurrentUser]").
#include <string>

#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"

namespace qv::ui {

class TUser {
 public:
  // The kind once a customization user is attached; -1 before.
  static constexpr int kCustomizationUserKind = 3;

  explicit TUser(int id = 0) : id_(id) {}

  // Read from the customization user; empty without one, except the login
  // name, which is then the plain name.
  std::u16string Address() const;
  std::u16string Email() const;
  std::u16string FullName() const;
  std::u16string LoginName() const;
  std::u16string Phone() const;
  // The name of the group at the stored position of the user's group list;
  // empty when the position is -1.
  std::u16string GroupName() const;

  // Attaches the customization user once; a second call changes nothing.
  void SetCustomizationUser(IDispatch* user);
  IDispatch* CustomizationUser() const { return user_.get(); }
  void SetId(int id) { id_ = id; }
  int Id() const { return id_; }
  void SetGroup(IDispatch* group) { group_ = group; }
  IDispatch* Group() const { return group_.get(); }
  void SetPlainName(std::u16string name) { plainName_ = std::move(name); }
  const std::u16string& PlainName() const { return plainName_; }
  void SetGroupPosition(int position) { groupPosition_ = position; }
  int GroupPosition() const { return groupPosition_; }
  int Kind() const { return kind_; }

 private:
  std::u16string Read(std::u16string_view member) const;

  int id_;
  CComPtr<IDispatch> user_;
  CComPtr<IDispatch> group_;
  int groupPosition_ = -1;
  int kind_ = -1;
  std::u16string plainName_;
};

}  // namespace qv::ui
