#pragma once
// CCustomizationList: one customization list (class CustomizationList), a
// root node plus an index of the list's nodes by number. The list's name,
// deleted mark, template flag and type are its root's.
//
// The index holds every node attached to the tree, under the number it
// had when attached or last renumbered; a node leaves it when the
// after-commit step removes it. When the list goes, it empties every
// node's children first, so that no release runs as deep as the tree.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/lists/list_node.h"
#include "client/entities/customization/lists/lists_context.h"
#include "client/idl/customization_lists.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization {

class [[gnu::visibility("hidden")]] CCustomizationList : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CCustomizationList, &CLSID_CustomizationList>,
                           public ISupportErrorInfoImpl<&IID_ICustomizationList2>,
                           public IDispatchImpl<ICustomizationList2> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationList)
    QV_INTERFACE(ICustomizationList2)
    QV_INTERFACE_AS(ICustomizationList, ICustomizationList2)
    QV_INTERFACE_AS(IDispatch, ICustomizationList2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  using Ptr = CComPtr<CComObject<CCustomizationList>>;

  CCustomizationList() = default;
  ~CCustomizationList();

  static HRESULT Make(std::shared_ptr<ListsContext> context, Ptr& list);

  // ---- ICustomizationList2
  HRESULT get_RootNode(IDispatch** pNode) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT Find(VARIANT Key, IDispatch** pNode) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_Type(BSTR* pVal) override;

  // ---- Used by the nodes and the collection, under the collection's lock.
  CCustomizationListNode* Root() const { return root_.get(); }
  void SetRoot(CCustomizationListNode::Ptr root);
  const std::u16string& Name() const;
  bool IsDeleted() const { return root_ && root_->IsDeleted(); }
  // Enters a node (and its number) in the index.
  void Register(CCustomizationListNode* node);
  // Takes a node out of the index when it is there under its number.
  void Unregister(CCustomizationListNode* node);
  CCustomizationListNode* FindNumber(LONG id) const;
  // Pre-order from the root (the root included), deleted nodes too.
  CCustomizationListNode* FindName(std::u16string_view name) const;
  // Builds the tree from a node text; the first failure ends it and keeps
  // what was read.
  HRESULT LoadNodes(CBstr&& text);
  // The node change records; empty when nothing changed.
  CBstr GetChanges() const;
  bool IsChanged() const;
  // Removes the nodes deleted up to the tick (deepest first) from their
  // fathers and the index.
  void PurgeDeleted(std::uint64_t upTo);
  // Gives renumbered nodes their server numbers and makes every node
  // changed up to the tick clean.
  void Renumber(const std::map<LONG, LONG>& numbers, std::uint64_t upTo);
  // Whether the root was deleted up to the tick.
  bool DeletedUpTo(std::uint64_t upTo) const { return IsDeleted() && root_->ChangedAt() <= upTo; }

 private:
  std::shared_ptr<ListsContext> context_;
  CCustomizationListNode::Ptr root_;
  std::map<LONG, CCustomizationListNode::Ptr> index_;
};

}  // namespace qv::customization
