#pragma once
// CCustomizationLists: the project's customization lists (section "Lists",
// class CustomizationLists), in the order of the section's records, new
// lists at the end. Lists marked deleted stay until the after-commit step.
//
// Section text: DATA is one record per list, "Name" and "Nodes" (the
// list's node text: a key record of short key -> column, the root record,
// then one record per node in pre-order). The change text is one record
// per changed list, "Name" and "Nodes" (the node change records); after a
// lists commit the answer's "DIFF" pairs (ID, OLD_ID) give new nodes their
// numbers.
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/list_questions.h"
#include "client/entities/customization/lists/customization_list.h"
#include "client/entities/customization/lists/lists_context.h"
#include "client/idl/customization_lists.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization {

class [[gnu::visibility("hidden")]] CCustomizationLists : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CCustomizationLists, &CLSID_CustomizationLists>,
                            public ISupportErrorInfoImpl<&IID_ICustomizationLists>,
                            public IDispatchImpl<ICustomizationLists>,
                            public CCustomizationSection,
                            public ICustomizationListQuestions,
                            public IListsCommitAnswer {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationLists)
    QV_INTERFACE(ICustomizationLists)
    QV_INTERFACE_AS(IDispatch, ICustomizationLists)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CCustomizationLists();
  ~CCustomizationLists() override;

  // A new collection, as the customization holds its sections (the
  // shared pointer keeps a reference).
  static std::shared_ptr<CCustomizationSection> MakeSection();
  // The collection behind a "Lists" section object; null for another.
  static CCustomizationLists* FromSection(CCustomizationSection* section);

  // ---- ICustomizationLists
  HRESULT AddList(BSTR Name, IDispatch** pList) override;
  HRESULT RemoveList(BSTR Name) override;
  HRESULT get_List(VARIANT Key, IDispatch** pList) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_ListByCount(LONG Index, IDispatch** pList) override;
  HRESULT get_IsListExist(BSTR Name, VARIANT_BOOL* pVal) override;

  // ---- The section
  HRESULT LoadFromSection(const CBstr& text) override;
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT QueryDispatch(IDispatch** object) override;

  // ---- ICustomizationListQuestions (deleted lists and nodes included,
  // as the list's Find sees them)
  HRESULT ListOfNumber(LONG id, IDispatch** list) override;
  HRESULT ListHolds(IDispatch* list, const CBstr& value) override;
  // Everything changed so far counts as sent.
  HRESULT AfterListsCommit(const CBstr& text) override;
  // Only what changed up to the tick the sent text was read at counts as
  // sent: later edits, deletions and new nodes stay for the next commit.
  HRESULT AfterListsCommit(const CBstr& text, std::uint64_t readAt);
  // ---- IListsCommitAnswer: the commit of the lists alone.
  HRESULT GetChangesMarked(CBstr& changes, std::uint64_t& readAt) override;
  HRESULT ApplyCommitAnswer(const CBstr& answer, std::uint64_t readAt) override {
    return AfterListsCommit(answer, readAt);
  }

  // ---- Used by the nodes, under the lock.
  // The first list of the name that is not deleted.
  CCustomizationList* FindLive(std::u16string_view name) const;
  // Whether the site lets list node names hold backslashes.
  bool SlashesAllowed() const;
  ListsContext& Context() const { return *context_; }

 protected:
  void Clear() override;
  HRESULT LoadRows(SectionData& data) override;

 private:
  CCustomizationList* FindAny(std::u16string_view name) const;
  // A node text given is taken over.
  HRESULT AddListInternal(const CBstr& name, CBstr* nodes, CCustomizationList** made);

  std::shared_ptr<ListsContext> context_;
  std::vector<CCustomizationList::Ptr> lists_;
};

}  // namespace qv::customization
