#pragma once
// What the mail conditions, KPI types and business views share: items
// kept by name (letter case ignored) in a collection whose section text
// names its columns through an alias header, new items numbered from a
// counter of their kind, and change records that carry only the items a
// client flagged (updated, deleted, new) with the flags that say why.
//
// One lock per collection, shared with its items: an item's rename files it
// again in its collection's map. Nothing holds it over a server call.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/locks/ranked.h"

namespace qv::customization {

// Files an item again under a new name, refusing a name another item
// holds (with the code the kind uses).
class INamedRenamer {
 public:
  virtual ~INamedRenamer() = default;
  virtual HRESULT RenameItem(const std::u16string& current, const std::u16string& wanted) = 0;
};

class CCustomizationSection;

struct NamedContext {
  qv::locks::RecursiveMutex lock{qv::locks::Rank::kCustomizationSection, "customization named collection"};
  // The collection, while it lives (cleared by its destructor); items
  // without one rename freely and reach no server.
  INamedRenamer* owner = nullptr;
  CCustomizationSection* section = nullptr;
};

// The numbers of new items of one kind: -1, -2, ... for the process; each
// number is the atomic decrement's own result, so no two items share one.
class TemporaryIds {
 public:
  LONG Next() { return last_.fetch_sub(1) - 1; }

 private:
  std::atomic<LONG> last_{0};
};

// A value that begins with Y or y.
bool BeginsWithYes(std::u16string_view value);
std::u16string DecimalText(long long value);

// An item's texts (by the kind's field index), number and flags.
class CFlaggedRecord {
 public:
  CFlaggedRecord(std::size_t fields, std::shared_ptr<NamedContext> context)
      : texts_(fields), context_(std::move(context)) {}
  virtual ~CFlaggedRecord() = default;

  const std::u16string& Text(std::size_t field) const { return texts_[field]; }
  void SetText(std::size_t field, std::u16string value) { texts_[field] = std::move(value); }
  LONG Id() const { return id_; }
  void SetId(LONG id) { id_ = id; }
  bool IsUpdated() const { return updated_; }
  bool IsDeleted() const { return deleted_; }
  bool IsNew() const { return new_; }
  bool IsTemplateItem() const { return template_; }
  void SetFlags(bool updated, bool deleted, bool isNew, bool isTemplate) {
    updated_ = updated;
    deleted_ = deleted;
    new_ = isNew;
    template_ = isTemplate;
  }
  // Deleted (or not), and updated.
  void MarkDeleted(bool deleted) {
    deleted_ = deleted;
    updated_ = true;
  }
  bool Flagged() const { return updated_ || deleted_ || new_; }
  // "Deleted", "Updated", "New" = "Y", each only when set.
  void AppendFlags(CFrec& record) const;
  NamedContext& Context() const { return *context_; }

 protected:
  // Under the collection's lock.
  HRESULT TextOut(std::size_t field, BSTR* out);
  // Stores a text and flags the item updated; a null text is refused.
  HRESULT StoreText(std::size_t field, BSTR text);
  HRESULT FlagOut(bool value, VARIANT_BOOL* out);
  // A rename through the collection, then stored and flagged.
  HRESULT Rename(std::size_t nameField, BSTR name);

  std::vector<std::u16string> texts_;
  LONG id_ = -1;
  bool updated_ = false;
  bool deleted_ = false;
  bool new_ = false;
  bool template_ = false;
  std::shared_ptr<NamedContext> context_;
};

}  // namespace qv::customization
