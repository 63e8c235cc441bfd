#pragma once
// The "Groups" section (class CustomizationUsersGroups): the project's user
// groups by ID, in the order of the IDs' decimal texts (so 10 before 2 and
// the negative IDs of new groups first), which every walk follows. It
// answers the client core's group questions and writes the groups' changes
// for the commit.
//
// The map is read and changed under the section's lock; no group, user or
// other section is called while it is held.
#include <map>
#include <string>
#include <vector>

#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/users/group_object.h"
#include "client/idl/customization_users.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"
#include "platform/text/case.h"

namespace qv::customization {

// At most this many groups, new ones included.
inline constexpr std::size_t kMaxUserGroups = 511;

class [[gnu::visibility("hidden")]] CCustomizationUsersGroups : public CComObjectRootEx<CComMultiThreadModel>,
                                  public CComCoClass<CCustomizationUsersGroups, &CLSID_CustomizationUsersGroups>,
                                  public ISupportErrorInfoImpl<&IID_ICustomizationUsersGroups3>,
                                  public IDispatchImpl<ICustomizationUsersGroups3>,
                                  public CCustomizationSection,
                                  public IUserGroupsSource {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationUsersGroups)
    QV_INTERFACE(ICustomizationUsersGroups3)
    QV_INTERFACE_AS(ICustomizationUsersGroups2, ICustomizationUsersGroups3)
    QV_INTERFACE_AS(ICustomizationUsersGroups, ICustomizationUsersGroups3)
    QV_INTERFACE_AS(IDispatch, ICustomizationUsersGroups3)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CCustomizationUsersGroups();
  // The section as the customization keeps it (its deleter releases).
  static std::shared_ptr<CCustomizationSection> Make();

  // ---- CCustomizationSection
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT QueryDispatch(IDispatch** object) override;

  // ---- IUserGroupsSource
  HRESULT GroupList(IList** groups) override;
  HRESULT FindGroupByName(const CBstr& name, IDispatch** group) override;
  HRESULT FindGroupById(LONG id, IDispatch** group) override;
  HRESULT IdOfGroup(IDispatch* group, LONG* id) override;

  // The first group of the name in the collection's order (deleted ones
  // included); null when none.
  GroupRef ByName(const CBstr& name) const;
  GroupRef ById(LONG id) const;
  // True unless a group with another ID has the name.
  bool NameIsValid(const CBstr& name, LONG id) const;

  // ---- ICustomizationUsersGroups
  HRESULT AddGroup(BSTR Name, IDispatch** pVal) override;
  HRESULT get_Group(BSTR Name, IDispatch** pVal) override;
  HRESULT RemoveGroup(BSTR Name) override;
  HRESULT get_Groups(IList** pVal) override;
  HRESULT IsNameValid(BSTR Name, LONG GroupId, VARIANT_BOOL* pVal) override;
  HRESULT AddGroupAsGroup(BSTR Name, BSTR SourceGroupName, IDispatch** pVal) override;

 protected:
  void Clear() override;
  HRESULT LoadRows(SectionData& data) override;

 private:
  using GroupMap = std::map<std::u16string, GroupRef, qv::text::NoCaseLess>;

  HRESULT Fail(LONG code, UINT messageId) const;
  HRESULT FailCaught() const;
  // The checks of a new group's name and the collection's size, then the
  // group under the next free negative ID.
  HRESULT NewGroup(const CBstr& name, const CBstr* sourceGroup, IDispatch** pVal);
  std::vector<GroupRef> Snapshot() const;

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kCustomizationSection, "customization groups"};
  GroupMap groups_;
};

}  // namespace qv::customization
