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
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/section_data.h"
#include "client/entities/customization/section_names.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/locks/ranked.h"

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
  // For a section that reads its text in a way of its own.
  void SetDigest(const CBstr& digest) { digest_ = digest; }
  // Releases the items.
  virtual void Clear() = 0;
  // Builds the items from the rows; a failing item ends the load with its
  // error and the items built so far stay.
  virtual HRESULT LoadRows(SectionData& data) = 0;

 private:
  const SectionInfo& info_;
  CBstr digest_{kNeverLoadedDigest};
  mutable qv::locks::Mutex linkLock_{qv::locks::Rank::kLeaf, "customization section link"};
  CRemApiLinkXPtr link_;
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
};

// Beside CCustomizationSection, the workflow object: its two script flags
// are cleared before every answer is applied.
class IWorkflowFlags {
 public:
  virtual ~IWorkflowFlags() = default;
  virtual HRESULT ResetScriptFlags() = 0;
};

}  // namespace qv::customization
