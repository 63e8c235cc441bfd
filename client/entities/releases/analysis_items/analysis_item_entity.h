#pragma once
// CQvBaseAnalysisItem: a saved analysis (ANALYSIS_ITEMS, 58) in the folder
// of AI_PARENT_ID, named by AI_NAME, in the segment of AI_SEGMENT_ID,
// public or private by AI_PUBLIC. Its module, type and subtype are fixed
// once it is posted and its owner is never written by the client.
//
// Changes are checked against the project's action permissions under the
// item's type (analysis_permission.h): adding, changing any field, and
// moving the item to another folder or scope, which counts as a delete
// from the old scope and an add to the new one. The checks run before the
// put or post takes the entity's lock, since they may fetch the target
// folder through its factory.
#include <atomic>
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/releases/analysis_rules/analysis_permission.h"
#include "client/entities/releases/analysis_rules/parent_segment.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/idl/entity_base.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kAnalysisItemType = 58;

class CQvBaseAnalysisItem final : public CQvBaseChildField {
 public:
  CQvBaseAnalysisItem(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseChildField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"AI_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"AI_NAME"); }
  // AI_NAME, AI_PUBLIC, AI_TYPE, AI_SUB_TYPE, AI_MODULE, AI_SEGMENT_ID.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  // The connection's analysis item folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;

  // The write rule, then (for a posted item whose value changes) the
  // permission check of the change, then the put of any entity.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // "modify" for the item's own scope, then the owner check of it.
  HRESULT VerifyModifyItemPermission();
  // A new item made under a folder takes the folder's id, and the id and
  // public flag of the folder's segment; nothing once it is posted.
  HRESULT TakeCreationValues(const analysis::NewEntityValues& values);
  // The factories of the item's public entity keys and files, bound to it.
  HRESULT NewOwnedFactory(const char16_t* factoryClass, IDispatch** factory);

 protected:
  // A new item's "add" check, asked before the post takes the lock.
  HRESULT PreparePostUnlocked() override;
  // Keeps the answer's related entities for OnPostedUnlocked.
  HRESULT OnPostAnswer(const CBstr& answer) override;
  // The dashboard page items the post changed leave the project's caches;
  // the item's scope is read afresh next time.
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  enum class Scope { kOwn, kPublic, kPrivate };
  // The item's scope on the server: the flag kept since the last post,
  // else AI_PUBLIC read (and kept when keep is set).
  HRESULT CurrentScope(bool& isPublic, bool keep);
  HRESULT ActionCheck(const analysis::CheckedUser& user, const char16_t* action, Scope scope);
  HRESULT OwnerCheck(const analysis::CheckedUser& user, const char16_t* action);
  // The check of a change of the field to the value.
  HRESULT CheckFieldChange(const CBstr& name, const VARIANT& value);
  HRESULT Refused();

  const CRemApiLinkXPtr link_;
  // 0 private, 1 public, 2 not read since the last post.
  std::atomic<int> publicFlag_{2};
  // The related-entities record of the last post's answer, until the post
  // has let the entity's lock go.
  qv::locks::Mutex relatedLock_{qv::locks::Rank::kLeaf, "analysis item related entities"};
  CBstr related_;
};

// The factory's check before an analysis item is removed: a public item's
// "delete" right, and for a right on owned items only, the owner.
HRESULT CheckAnalysisItemRemoval(const CRemApiLinkXPtr& link, IDispatch* item, REFCLSID source);
