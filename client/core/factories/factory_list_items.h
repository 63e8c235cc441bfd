#pragma once
// The items of a factory list: either the items themselves (eager), or
// only their identifiers, each object fetched from the list's item source
// when it is read (on demand) and kept in a ring of the last 10 reads.
//
// An address GetItem hands out stays valid for the life of the store: the
// slots never move. On demand, a ring slot is written over by the 10th
// read after it, also across a refresh, so its content then is another
// item.
#include <array>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

// The identifiers of a list as an item's placement reads them: one at a
// time, so that placing an item costs its page of identifiers, not a copy
// of the whole list for each item read.
class IListKeys {
 public:
  virtual ~IListKeys() = default;
  virtual std::size_t Count() = 0;
  // A copy of the identifier at a 0-based index, for the caller to clear;
  // an error past the end (the list may have got shorter meanwhile).
  virtual HRESULT KeyAt(std::size_t index, VARIANT* key) = 0;
};

// The identifiers held in a vector (not copied: it must outlive the reads).
class CVectorListKeys final : public IListKeys {
 public:
  explicit CVectorListKeys(const std::vector<VARIANT>& keys) : keys_(keys) {}
  std::size_t Count() override { return keys_.size(); }
  HRESULT KeyAt(std::size_t index, VARIANT* key) override;

 private:
  const std::vector<VARIANT>& keys_;
};

// The factory side of a list: where identifiers and objects come from.
class IFactoryListItemSource {
 public:
  virtual ~IFactoryListItemSource() = default;
  // The identifiers that belong to a text: a VARIANT holding an array of
  // VARIANT identifiers, or an empty one.
  virtual HRESULT FetchIds(const CBstr& text, VARIANT* ids) = 0;
  // The object of an identifier; null when there is none.
  virtual HRESULT FetchItem(const VARIANT& id, IDispatch** item) = 0;
  // Tells an object fetched on demand the list's identifiers and its
  // position among them.
  virtual void PlaceItem(IDispatch* item, IListKeys& ids, std::size_t position) = 0;
  virtual HRESULT Post(const CBstr& text) = 0;
  virtual HRESULT GetFields(IList** fields) = 0;
};

class CFactoryListItemStore {
 public:
  static constexpr std::size_t kRingSize = 10;

  // Without a source the store stays eager and has no fields.
  explicit CFactoryListItemStore(IFactoryListItemSource* source = nullptr);
  ~CFactoryListItemStore();
  CFactoryListItemStore(const CFactoryListItemStore&) = delete;
  CFactoryListItemStore& operator=(const CFactoryListItemStore&) = delete;

  // Eager mode: appends a copy of an item.
  HRESULT AddItem(const VARIANT& item);
  bool OnDemand() const;
  // Items of the list: eager ones, or identifiers on demand.
  std::size_t Count() const;

  // The item at a 0-based index; null for an index outside the list or
  // when fetching fails (the error information is then set).
  VARIANT* GetItem(std::size_t index);
  // On demand: the identifiers of the text replace the current ones.
  // Eager with a source: the items' identifiers, joined with ",", are
  // handed to the source and the store goes on demand with what it
  // answers. Eager without a source: nothing.
  HRESULT RefreshItems(const CBstr& text);
  // The source's post with "[empty]".
  HRESULT PostItems();
  // The source's fields in on-demand mode; 0x800403FD otherwise.
  HRESULT get_Fields(IList** fields);

 private:
  HRESULT AppendIds(const VARIANT& ids);
  void ClearIds();

  mutable qv::locks::RecursiveMutex lock_{qv::locks::Rank::kLeaf, "factory list items"};
  IFactoryListItemSource* source_;
  bool onDemand_ = false;
  std::vector<VARIANT> ids_;
  // Eager items; a deque so that appending never moves the ones handed out.
  std::deque<VARIANT> items_;
  std::array<VARIANT, kRingSize> ring_;
  std::size_t ringUsed_ = 0;
  unsigned short ringPosition_ = 0;
};
