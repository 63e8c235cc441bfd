#pragma once
// CCustomizationListNode: one node of a customization list's tree (class
// CustomizationListNode). The root node carries the list's name and
// properties. A node owns its children (kept in view order: ascending
// Order, then name); its father and its list are plain pointers, cleared
// when they go.
//
// Every change marks the node Updated and the commit sends exactly the
// marked nodes; a deletion is a mark too, until the server accepted it.
// The automation members take the collection's lock for their whole run;
// the members below "Used by the list and the collection" expect it held.
// Walks over the tree never recurse: the depth is the server's data.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/lists/lists_context.h"
#include "client/idl/customization_lists.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization {

class CCustomizationList;

inline constexpr LONG kOrderNotSet = 10000;

class [[gnu::visibility("hidden")]] CCustomizationListNode : public CComObjectRootEx<CComMultiThreadModel>,
                               public CComCoClass<CCustomizationListNode, &CLSID_CustomizationListNode>,
                               public ISupportErrorInfoImpl<&IID_ICustomizationListNode3>,
                               public IDispatchImpl<ICustomizationListNode3>,
                               public IDispatchImpl<ISysTreeNode> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationListNode)
    QV_INTERFACE(ICustomizationListNode3)
    QV_INTERFACE_AS(ICustomizationListNode2, ICustomizationListNode3)
    QV_INTERFACE_AS(ICustomizationListNode, ICustomizationListNode3)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<ICustomizationListNode3>)
    QV_INTERFACE(ISysTreeNode)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  using Ptr = CComPtr<CComObject<CCustomizationListNode>>;

  CCustomizationListNode() = default;
  ~CCustomizationListNode();

  // A new node: ReadOnly and CanAddChild from the flags, Order not set,
  // not Updated, type letter "S".
  static HRESULT Make(std::shared_ptr<ListsContext> context, LONG id, const CBstr& name, bool readOnly,
                      bool canAddChild, Ptr& node);
  // The node behind an automation object of the same collection; null
  // for anything else.
  static CCustomizationListNode* FromDispatch(IDispatch* object, const ListsContext& context);

  // ---- ICustomizationListNode
  HRESULT AddChild(VARIANT Key, IDispatch** pNode) override;
  HRESULT RemoveChild(VARIANT Key) override;
  HRESULT get_Child(BSTR Name, IDispatch** pNode) override;
  HRESULT get_Children(IList** pList) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_ID(LONG* pVal) override;
  HRESULT put_ID(LONG newVal) override;
  HRESULT get_Father(IDispatch** pNode) override;
  HRESULT put_Father(IDispatch* newVal) override;
  HRESULT get_CanAddChild(VARIANT_BOOL* pVal) override;
  HRESULT get_ReadOnly(VARIANT_BOOL* pVal) override;
  HRESULT get_List(IDispatch** pList) override;
  HRESULT get_ChildrenCount(LONG* pVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT get_Order(LONG* pVal) override;
  HRESULT put_Order(LONG newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_Type(BSTR* pVal) override;
  HRESULT get_IsHideInCust(VARIANT_BOOL* pVal) override;

  // ---- ISysTreeNode (Name and Father are the node's own)
  HRESULT get_NodeID(LONG* pVal) override;
  HRESULT get_Child(LONG Index, IDispatch** pNode) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_Path(BSTR* pVal) override;
  HRESULT NewList(IList** pList) override;
  HRESULT AddNode(BSTR NodeName, IDispatch** pNode) override;
  HRESULT RemoveNode(VARIANT Node) override;
  HRESULT FindChildNode(BSTR ChildName, IDispatch** pNode) override;
  HRESULT FindChildren(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) override;
  HRESULT get_Attribute(LONG* pVal) override;
  HRESULT Post() override;
  HRESULT Refresh() override;
  HRESULT get_DepthType(short* pVal) override;

  // ---- Used by the list and the collection, under the collection's lock.
  const std::u16string& Name() const { return name_; }
  LONG Id() const { return id_; }
  LONG Order() const { return order_; }
  bool IsUpdated() const { return updated_; }
  bool IsDeleted() const { return deleted_; }
  bool IsReadOnly() const { return readOnly_; }
  bool CanAdd() const { return canAddChild_; }
  bool IsTemplateNode() const { return isTemplate_; }
  bool IsHidden() const { return hideInCust_; }
  char16_t TypeLetter() const { return type_; }
  CCustomizationListNode* FatherNode() const { return father_; }
  CCustomizationList* OwnerList() const { return list_; }
  const std::vector<Ptr>& ChildNodes() const { return children_; }
  // The system letter rebuilt from the flags: R, S or A.
  char16_t SystemLetter() const;

  // The tick of the node's last change (the collection's change clock).
  std::uint64_t ChangedAt() const { return changedAt_; }

  void SetUpdated(bool updated) {
    if (updated) {
      MarkUpdated();
    } else {
      updated_ = false;
    }
  }
  // Marks the node changed at the next tick of the change clock.
  void MarkUpdated() {
    updated_ = true;
    changedAt_ = context_->NextChange();
  }
  void SetTemplate(bool isTemplate) { isTemplate_ = isTemplate; }
  // Keeps the first character; 0 for an empty text.
  void SetType(std::u16string_view text) { type_ = text.empty() ? u'\0' : text.front(); }
  void SetHideInCust(bool hidden) { hideInCust_ = hidden; }
  void SetOrderLoaded(LONG order) { order_ = order; }
  void SetIdQuiet(LONG id) { id_ = id; }
  void SetList(CCustomizationList* list) { list_ = list; }
  void SetFatherQuiet(CCustomizationListNode* father) { father_ = father; }

  // Puts the node among the children (view order) and into the list's
  // number index; a deleted parent gives 1002 (message 274), a child
  // already there or one of the same order and name 1080 (message 271).
  HRESULT AttachChild(CCustomizationListNode* child);
  // Takes a child out of the children (nothing else); false when it was
  // not there.
  bool DetachChild(CCustomizationListNode* child);
  // The first child of the name (letter case ignored), deleted ones
  // included or not.
  CCustomizationListNode* FindChild(std::u16string_view name, bool liveOnly) const;
  // Marks (true: the whole subtree) or unmarks (the node alone).
  HRESULT SetDeletedMark(bool deleted);
  // Empties the children, clearing their fathers; the list's end uses it
  // so that no release runs as deep as the tree.
  void ReleaseChildren();

 private:
  HRESULT ReturnNode(CCustomizationListNode* node, IDispatch** out);
  HRESULT AddChildByName(const CBstr& name, IDispatch** pNode);
  HRESULT MoveTo(CCustomizationListNode* father);
  bool SlashAllowed() const;
  HRESULT NameClash(const CBstr& newName) const;

  std::shared_ptr<ListsContext> context_;
  std::u16string name_;
  LONG id_ = 0;
  LONG order_ = kOrderNotSet;
  bool readOnly_ = false;
  bool canAddChild_ = true;
  bool updated_ = false;
  std::uint64_t changedAt_ = 0;
  bool deleted_ = false;
  bool isTemplate_ = false;
  bool hideInCust_ = false;
  char16_t type_ = u'S';
  short depthType_ = -1;
  CCustomizationListNode* father_ = nullptr;
  CCustomizationList* list_ = nullptr;
  std::vector<Ptr> children_;
};

}  // namespace qv::customization
