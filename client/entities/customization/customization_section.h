#pragma once
// The base of every section object of the customization (groups, users,
// lists, fields...). It keeps the digest of the section text it last loaded
// ("@$@" before the first load), which the customization sends back in its
// next request, and it loads a section text the one way every section
// does: parse it, empty the section, keep "DIGEST", then read the rows of
// "DATA" under the section's header convention. A section supplies its
// rows' reading, what it hands to clients and, when it can change, its
// change text.
//
// A section's state is read and changed under the customization's lock
// (and, for the sections loaded in the background, its section gate); the
// link alone has a lock of its own, since Initialize rebinds it while
// members may be reading it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/link/shared_slot.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/section_data.h"
#include "client/entities/customization/section_names.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/locks/ranked.h"

class ICustomizationService;
class ICustomizationAction;

namespace qv::customization {

class CCustomization;

class CCustomizationSection {
 public:
  explicit CCustomizationSection(const SectionInfo& info) : info_(info) {}
  virtual ~CCustomizationSection() = default;
  CCustomizationSection(const CCustomizationSection&) = delete;
  CCustomizationSection& operator=(const CCustomizationSection&) = delete;

  const SectionInfo& Info() const { return info_; }
  const CBstr& Digest() const { return digest_; }

  // The common load: a text without a record gives 5000 "Unexpected empty
  // parameter." and leaves the section empty; otherwise the section is
  // emptied, its digest becomes the text's "DIGEST" (empty when missing)
  // and LoadRows reads "DATA". Whatever LoadRows returns, the old content
  // is gone.
  virtual HRESULT LoadFromSection(const CBstr& text);
  // The change text for a commit; empty when nothing changed.
  virtual HRESULT GetChanges(CBstr& changes);
  virtual HRESULT IsChanged(VARIANT_BOOL* changed);
  // The commit has sent `sent`, the section's change text (empty when it
  // sent none): what the section held only to send (a new password) goes
  // now, whether or not the reload brings the section again. What changed
  // after the text was read (the request goes out with no lock held) was
  // not sent and stays.
  virtual void AfterCommit(const CBstr& sent) { (void)sent; }
  // The object clients get, a new reference.
  virtual HRESULT QueryDispatch(IDispatch** object) = 0;

  void Bind(const CRemApiLinkXPtr& link);
  CRemApiLinkXPtr Link() const;
  // The customization that made the section (set as it makes it); the
  // section reaches its sibling sections, the server and the object lock
  // through it. Null once the customization is gone.
  void SetOwner(std::weak_ptr<CCustomization> owner);
  std::shared_ptr<CCustomization> Owner() const;

 protected:
  // For a section that reads its text its own way.
  void SetDigest(const CBstr& digest) { digest_ = digest; }
  // Releases the items.
  virtual void Clear() = 0;
  // Builds the items from the rows; a failing item ends the load with its
  // error and the items built so far stay.
  virtual HRESULT LoadRows(SectionData& data) = 0;

 private:
  const SectionInfo& info_;
  CBstr digest_{kNeverLoadedDigest};
  // Swapped whole, so that no link is released under a lock: a remote
  // link's release goes through its channel.
  CSharedSlot<const CRemApiLinkXPtr> link_;
  mutable qv::locks::Mutex ownerLock_{qv::locks::Rank::kLeaf, "customization section owner"};
  std::weak_ptr<CCustomization> owner_;
};

// Beside CCustomizationSection, the users section: builds the logged-in
// user alone from a "Users" text that holds only that user, and finds a
// user of its collection by name.
class ILoggedInUserSource {
 public:
  virtual ~ILoggedInUserSource() = default;
  virtual HRESULT MakeLoggedInUser(const CBstr& text, IDispatch** user) = 0;
  virtual HRESULT FindUser(const CBstr& name, IDispatch** user) = 0;
};

// Beside CCustomizationSection, the groups section: the client core's
// questions about user groups (GroupByName and GroupById answer S_FALSE
// and a null object for a group the collection does not hold).
class IUserGroupsSource {
 public:
  virtual ~IUserGroupsSource() = default;
  // Every group, deleted ones included, as a new list of group objects.
  virtual HRESULT GroupList(IList** groups) = 0;
  virtual HRESULT FindGroupByName(const CBstr& name, IDispatch** group) = 0;
  virtual HRESULT FindGroupById(LONG id, IDispatch** group) = 0;
  // E_INVALIDARG for an object that is no group.
  virtual HRESULT IdOfGroup(IDispatch* group, LONG* id) = 0;
};

// Beside CCustomizationSection, the actions section: a group marked
// deleted (or brought back) is taken out of every action that permits it.
class IGroupActions {
 public:
  virtual ~IGroupActions() = default;
  virtual HRESULT RemoveGroupFromActions(const CBstr& groupName) = 0;
};

// Beside CCustomizationSection, the permissions object (registered as
// "Tables"): rebuilt from a whole answer whenever its "Fields", "Tables"
// or "TransitionsRules" came, and asked for the tables' properties.
class ICustomizationTables {
 public:
  virtual ~ICustomizationTables() = default;
  virtual HRESULT RefreshFromAnswer(const CBstr& answer) = 0;
  // The project's tables in the permissions object's order.
  virtual HRESULT TableNames(std::vector<CBstr>& tables) = 0;
  // A table property (for example "TB_USER_LABEL"); empty when unset.
  virtual CBstr TableProperty(const CBstr& table, std::u16string_view column) = 0;
  // The first table whose TB_USER_LABEL is the label (letter case
  // ignored); empty when none. The default walks TableNames.
  virtual CBstr FindTableByUserLabel(const CBstr& label);
};

// Beside CCustomizationSection, the workflow object: its two script flags
// are cleared before every answer is applied.
class IWorkflowFlags {
 public:
  virtual ~IWorkflowFlags() = default;
  virtual HRESULT ResetScriptFlags() = 0;
};

// Beside CCustomizationSection, the permissions object: the change text of
// its transition rules, which a commit sends apart from its tables'
// (GetChanges).
class ITransitionRulesChanges {
 public:
  virtual ~ITransitionRulesChanges() = default;
  virtual HRESULT GetRulesChanges(CBstr& changes) = 0;
};

// Beside CCustomizationSection, the risk-based testing set-up: whether it
// may be committed as it stands (false, or its own error, refuses every
// commit).
class ICommitValidation {
 public:
  virtual ~ICommitValidation() = default;
  virtual HRESULT ValidateForCommit(VARIANT_BOOL* valid) = 0;
};

// Beside CCustomizationSection, the lists section: the commit of the lists
// alone. The change text comes with the tick of the lists' change clock it
// was read at; the answer (the identifiers the server gave new items; an
// empty text only drops the deleted lists) is taken without reloading and
// cleans only what had changed by that tick, since the lists are open to
// edits while the text is on the wire.
class IListsCommitAnswer {
 public:
  virtual ~IListsCommitAnswer() = default;
  virtual HRESULT GetChangesMarked(CBstr& changes, std::uint64_t& readAt) = 0;
  virtual HRESULT ApplyCommitAnswer(const CBstr& answer, std::uint64_t readAt) = 0;
};

// Beside CCustomizationSection, a section whose items ask the project's
// customization service about other sections (the user groups): told the
// service once it is made. Held weakly, since the service owns the
// sections; once it is gone the items answer 5010.
class IServiceBound {
 public:
  virtual ~IServiceBound() = default;
  virtual void BindService(std::weak_ptr<ICustomizationService> service) = 0;
};

// Beside CCustomizationSection, the actions section: the action of a name
// (letter case ignored) as the client core asks its rights;
// 1002 "The specified action does not exist." for an unknown name.
class ICustomizationActionSource {
 public:
  virtual ~ICustomizationActionSource() = default;
  virtual HRESULT FindAction(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) = 0;
};

}  // namespace qv::customization
