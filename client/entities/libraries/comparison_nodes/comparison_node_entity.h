#pragma once
// CQvBaseComparisonNode: a node of one of the two trees a library or
// baseline comparison leaves on the server (COMPARISON_NODES, 63): a tree
// entity under its parent node (CNO_PARENT_ID, -1 at a root), named by the
// compared entity's name (CNO_ENTITY_NAME), belonging to the comparison of
// CNO_COMPARISON_ID. Read-only: nothing here changes a node.
//
// Its children, the next and previous changed node and the compared
// entity are asked of the server each time; the node keeps nothing and
// takes no lock of its own (the factories lock themselves).
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/tree_entity.h"
#include "client/idl/comparisons.h"

inline constexpr LONG kComparisonNodeType = 63;

class CQvBaseComparisonNode final : public CQvBaseTreeField {
 public:
  CQvBaseComparisonNode(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseTreeField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"CNO_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"CNO_ENTITY_NAME"); }
  // A root's parent id is -1: at or below 0 there is no parent node.
  LONG GetNoOwnerId() override { return 0; }
  // The connection's comparison-node factory (a node's parent is a node).
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // The same factory, whose list of this node's id are its children.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;
  // The nodes whose parent is this one, through a filter of their own.
  HRESULT GetChildren(IList** children, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;

  // "GetNextChange" / "GetPrevChange" of this node: the node of the
  // answered CNO_ID; S_FALSE and null when the server names none (missing
  // or 0).
  HRESULT NextChange(IComparisonNode** node);
  HRESULT PrevChange(IComparisonNode** node);
  // The compared entity in its side's project: of the baseline compared
  // on that side, or the current entity when the side has no library or
  // baseline (-1).
  HRESULT GetEntity(IDispatch** entity);

  // Reads a node out of a "GetNextChange" or "GetPrevChange" answer.
  HRESULT NodeFromAnswer(const CBstr& answer, IComparisonNode** node);
  // The first record of the text written again in the client's own
  // record form; no server call.
  static CBstr NormalizeRecord(const CBstr& text);

 private:
  HRESULT GetNodeFactory(CComPtr<IComparisonNodeFactory>& factory);
  HRESULT Change(const char16_t* operation, IComparisonNode** node);
  HRESULT GetOwnerComparison(CComPtr<IComparison>& comparison);
  HRESULT Raise(LONG code, const char16_t* text);

  const CRemApiLinkXPtr link_;
};
