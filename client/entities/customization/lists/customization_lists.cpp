/*
 * Keeps the customization lists in one vector and carries them from the section text through
 * client edits to the commit. LoadFromSection replaces the contents; AddList and RemoveList then
 * change them, where a removal only marks the list's root. GetChangesMarked writes out the changed
 * lists with the tick they were read at, and AfterListsCommit, given that tick, drops the
 * deletions that were sent and passes the server's numbers to the nodes. The lock sits in the
 * context shared with the lists and nodes, and some methods take it again while they hold it, so
 * it must be re-entrant.
 */
#include "client/entities/customization/lists/customization_lists.h"

#include <map>
#include <utility>

#include "client/core/helpers/tree_node_name.h"
#include "client/core/link/login_info.h"
#include "client/core/link/remote_context.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/lists/list_errors.h"
#include "client/entities/customization/section_registry.h"
#include "platform/text/case.h"

namespace qv::customization {

using namespace lists;

namespace {

constexpr char16_t kListMissing[] = u"The specified customization list doesn't exist.";

HRESULT ReturnList(CCustomizationList* list, IDispatch** out) {
  *out = static_cast<IDispatchImpl<ICustomizationList2>*>(list);
  (*out)->AddRef();
  return S_OK;
}

}  // namespace

CCustomizationLists::CCustomizationLists()
    : CCustomizationSection(*FindSection(u"Lists")), context_(std::make_shared<ListsContext>()) {
  // A plain back pointer that holds no reference, so the nodes do not keep the collection alive.
  // Whoever goes through it has to test it for null first, as the destructor clears it.
  context_->owner = this;
}

CCustomizationLists::~CCustomizationLists() {
  // The nodes and lists may outlive the collection in a client's hands.
  context_->owner = nullptr;
}

std::shared_ptr<CCustomizationSection> CCustomizationLists::MakeSection() {
  std::shared_ptr<CCustomizationSection> made;
  MakeComSection<CCustomizationLists>(made);
  return made;
}

CCustomizationLists* CCustomizationLists::FromSection(CCustomizationSection* section) {
  return dynamic_cast<CCustomizationLists*>(section);
}

bool CCustomizationLists::SlashesAllowed() const {
  const CRemApiLinkXPtr link = Link();
  CRemApiContext* context = link.Context();
  const auto login = context ? context->loginInfo.Get() : nullptr;
  // Without a context or a login the answer is no; otherwise only the value Y, in either case,
  // allows slashes.
  if (!login) return false;
  CBstr value;
  login->GetParam(CBstr(u"ALLOW_SLASHES_IN_CUSTOMIZATION_LISTS"), value);
  return qv::text::EqualsNoCase(value.View(), u"Y");
}

CCustomizationList* CCustomizationLists::FindAny(std::u16string_view name) const {
  for (const auto& list : lists_) {
    if (qv::text::EqualsNoCase(list->Name(), name)) return list.get();
  }
  return nullptr;
}

CCustomizationList* CCustomizationLists::FindLive(std::u16string_view name) const {
  for (const auto& list : lists_) {
    if (!list->IsDeleted() && qv::text::EqualsNoCase(list->Name(), name)) return list.get();
  }
  return nullptr;
}

HRESULT CCustomizationLists::AddListInternal(const CBstr& name, CBstr* nodes, CCustomizationList** made) {
  *made = nullptr;
  const CBstr trimmed = qv::core::TrimmedName(name);
  if (trimmed.IsEmpty()) return E_INVALIDARG;
  // Deleted lists are searched too, so a name still waiting for its commit gives back the same
  // list object instead of a second one.
  if (CCustomizationList* existing = FindAny(trimmed.View())) {
    // An existing name comes back as it is, revived when it was deleted.
    if (existing->IsDeleted()) {
      // Only the root's mark is cleared; nodes below that were deleted with it stay deleted.
      const HRESULT hr = existing->Root()->SetDeletedMark(false);
      if (FAILED(hr)) return hr;
    }
    *made = existing;
    return S_OK;
  }
  CCustomizationList::Ptr list;
  HRESULT hr = CCustomizationList::Make(context_, list);
  if (FAILED(hr)) return hr;
  if (nodes) {
    // What was read stays, also when the reading fails.
    lists_.push_back(list);
    hr = list->LoadNodes(std::move(*nodes));
    *made = list.get();
    return hr;
  }
  CCustomizationListNode::Ptr root;
  // The root is made before the list joins the collection, so a failure here leaves no list
  // without a root in lists_.
  hr = CCustomizationListNode::Make(context_, context_->NextTemporaryNumber(), trimmed, false, true, root);
  if (FAILED(hr)) return hr;
  root->SetUpdated(true);
  list->SetRoot(root);
  lists_.push_back(list);
  *made = list.get();
  return S_OK;
}

// ---- The section

void CCustomizationLists::Clear() {
  const std::lock_guard guard(context_->lock);
  lists_.clear();
}

HRESULT CCustomizationLists::LoadRows(SectionData&) { return E_NOTIMPL; }

HRESULT CCustomizationLists::LoadFromSection(const CBstr& text) {
  const std::lock_guard guard(context_->lock);
  Clear();
  // Set before the text is parsed, so a text that cannot be read leaves this digest and not the
  // one of the lists just cleared.
  SetDigest(CBstr(kNeverLoadedDigest));
  CFrec record;
  if (text.IsEmpty() || !record.TrySetText(text) || record.ReadRecord() != 1) {
    return Fail(kUnexpected, kEmptyParameterMessage);
  }
  SetDigest(record.Get(u"DIGEST"));
  // A large list's text is copied only where a record is read: each level
  // takes its value over from the level above.
  CFrec data(record.TakeValue(u"DATA"));
  record.AdoptText(CBstr());
  while (data.ReadRecord() == 1) {
    CBstr nodes = data.TakeValue(u"Nodes");
    CCustomizationList* made = nullptr;
    const HRESULT hr = AddListInternal(data.Get(u"Name"), &nodes, &made);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CCustomizationLists::GetChanges(CBstr& changes) {
  std::uint64_t readAt = 0;
  return GetChangesMarked(changes, readAt);
}

HRESULT CCustomizationLists::GetChangesMarked(CBstr& changes, std::uint64_t& readAt) {
  changes = CBstr();
  readAt = 0;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    // Taken under the same lock as the texts below, so no change can slip in between the tick and
    // the texts. With a tick of 40, an edit made later gets a higher one and is left alone by
    // AfterListsCommit.
    readAt = context_->LastChange();
    CFrec out;
    bool any = false;
    for (const auto& list : lists_) {
      {
        // Gone before the record's text grows, which may then reuse its memory.
        const CBstr nodes = list->GetChanges();
        if (nodes.IsEmpty()) continue;
        out.Add(u"Name", list->Name());
        out.Add(u"Nodes", nodes);
      }
      out.EndRecord();
      any = true;
    }
    if (any) changes = out.TakeText();
    return S_OK;
  });
}

HRESULT CCustomizationLists::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  const std::lock_guard guard(context_->lock);
  for (const auto& list : lists_) {
    if (list->IsChanged()) {
      *changed = VARIANT_TRUE;
      break;
    }
  }
  return S_OK;
}

HRESULT CCustomizationLists::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  *object = static_cast<IDispatchImpl<ICustomizationLists>*>(this);
  (*object)->AddRef();
  return S_OK;
}

HRESULT CCustomizationLists::AfterListsCommit(const CBstr& text) {
  const std::lock_guard guard(context_->lock);
  // The lock is held from reading the tick to the end of the call, so no edit made in between is
  // taken for sent.
  return AfterListsCommit(text, context_->LastChange());
}

HRESULT CCustomizationLists::AfterListsCommit(const CBstr& text, std::uint64_t readAt) {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    // Purging takes nodes from their fathers, and a root has none, so a list whose root was
    // deleted is dropped here as a whole.
    for (auto it = lists_.begin(); it != lists_.end();) {
      (*it)->PurgeDeleted(readAt);
      if ((*it)->DeletedUpTo(readAt)) {
        it = lists_.erase(it);
      } else {
        ++it;
      }
    }
    std::map<LONG, LONG> numbers;
    // An empty answer brings no new numbers, yet Renumber below still has to run, as it makes the
    // sent nodes clean.
    if (!text.IsEmpty()) {
      CFrec answer;
      if (!answer.TrySetText(text) || answer.ReadRecord() != 1) return Fail(kUnexpected, kEmptyParameterMessage);
      CFrec pairs;
      if (!pairs.TrySetText(answer.Get(u"DIFF"))) return E_OUTOFMEMORY;
      while (pairs.ReadRecord() == 1) {
        const CBstr id = pairs.Get(u"ID");
        const CBstr old = pairs.Get(u"OLD_ID");
        if (id.IsEmpty() || old.IsEmpty()) continue;
        // Maps the temporary number to the server's: OLD_ID 7 with ID 1200 gives numbers[7] =
        // 1200. A later pair with the same OLD_ID replaces the earlier one.
        numbers[pairs.GetLong(u"OLD_ID")] = pairs.GetLong(u"ID");
      }
    }
    for (const auto& list : lists_) list->Renumber(numbers, readAt);
    return S_OK;
  });
}

HRESULT CCustomizationLists::ListOfNumber(LONG id, IDispatch** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  const std::lock_guard guard(context_->lock);
  for (const auto& each : lists_) {
    if (each->FindNumber(id)) return ReturnList(each.get(), list);
  }
  return S_FALSE;
}

HRESULT CCustomizationLists::ListHolds(IDispatch* list, const CBstr& value) {
  if (!list) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  auto* own = dynamic_cast<CCustomizationList*>(list);
  if (!own) return E_INVALIDARG;
  // Both answers are success codes; only S_OK means the name was found.
  return own->FindName(value.View()) ? S_OK : S_FALSE;
}

// ---- ICustomizationLists

HRESULT CCustomizationLists::AddList(BSTR Name, IDispatch** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    CCustomizationList* made = nullptr;
    const HRESULT hr = AddListInternal(CBstr(Name), nullptr, &made);
    if (FAILED(hr)) return hr;
    return ReturnList(made, pList);
  });
}

HRESULT CCustomizationLists::RemoveList(BSTR Name) {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    CCustomizationList* list = FindAny(CBstr(Name).View());
    // Removing an unknown name is no error. A list found is only marked, so it still counts in
    // get_Count and get_ListByCount until a commit answer drops it.
    if (!list || !list->Root()) return S_OK;
    return list->Root()->SetDeletedMark(true);
  });
}

HRESULT CCustomizationLists::get_List(VARIANT Key, IDispatch** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    CCustomizationList* found = nullptr;
    // A name finds only lists that are not deleted, while a number also finds a deleted list that
    // still has the node in its index. Other variant types, VT_I2 among them, are refused.
    if (Key.vt == VT_BSTR) {
      found = FindLive(CBstr(Key.bstrVal).View());
    } else if (Key.vt == VT_I4) {
      for (const auto& list : lists_) {
        if (list->FindNumber(Key.lVal)) {
          found = list.get();
          break;
        }
      }
    } else {
      return E_INVALIDARG;
    }
    if (!found) return Fail(kGeneralError, kListMissing);
    return ReturnList(found, pList);
  });
}

HRESULT CCustomizationLists::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *pVal = static_cast<LONG>(lists_.size());
  return S_OK;
}

HRESULT CCustomizationLists::get_ListByCount(LONG Index, IDispatch** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  const std::lock_guard guard(context_->lock);
  // Index counts from 1 and includes deleted lists: with three lists, 1 gives lists_[0], while 0
  // and 4 are refused.
  if (Index < 1 || Index > static_cast<LONG>(lists_.size())) return E_INVALIDARG;
  return ReturnList(lists_[static_cast<std::size_t>(Index - 1)].get(), pList);
}

// A deleted list still counts as existing until its commit, in line with AddList, which would
// revive it.
HRESULT CCustomizationLists::get_IsListExist(BSTR Name, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  const CBstr trimmed = qv::core::TrimmedName(CBstr(Name));
  if (trimmed.IsEmpty()) return E_INVALIDARG;
  const std::lock_guard guard(context_->lock);
  *pVal = FindAny(trimmed.View()) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace qv::customization
