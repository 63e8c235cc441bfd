#pragma once
// CBaseBPComponent: a row of a business-process flow (BPTEST_TO_COMPONENTS,
// 24). Its parent is the flow's test (BC_PARENT_TYPE "TEST") or another
// row (a group, switch or case: "BPTEST_TO_COMPONENTS"), kept in
// BC_PARENT_ID / BC_PARENT_TYPE; BC_FLC_ID names the test whose flow holds
// it and goes with its create.
//   - BC_NAME keeps the folder-name rule (not empty once trimmed, none of
//     \ ^ *; 1305); every put passes the owner's modify grant (6100).
//   - Notifications: 10 sets BC_ORDER, 24 sets the parent ("id,table"), as
//     loaded values; a post whose answer moved other rows tells each of them
//     its new order (10).
//   - Caches: the test id, the iterations count (a put only replaces it; a
//     refresh forgets it), the ids of input parameters whose iterations do
//     not match, and the placed business component.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_data.h"
#include "client/framework/key_entities/dependent_entity.h"
#include "client/idl/components.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kFlowRowType = 24;
inline constexpr LONG kFlowTestType = 10;

class CBaseBPComponent final : public CQvBaseDependentField {
 public:
  CBaseBPComponent(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr ownerTable);

  const CRemApiLinkXPtr& Link() const { return link_; }

  CBstr GetOwnerIdColumn() override { return CBstr(u"BC_PARENT_ID"); }
  bool GetOwnerTypeColumn(CBstr& column) override;
  bool GetOwnerTypeValue(CBstr& table) override;
  // BC_FLC_ID goes with a create beside the owner's entries.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;

  // What the factory hands a row it prepares: the test id of the flow (-1
  // for none), which a new row also takes as its BC_FLC_ID.
  HRESULT TakeTestId(LONG testId);

  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

  // The test id: the cached one; else, for a new row under another row,
  // its parent row's BC_FLC_ID; else its own. Cached once found.
  HRESULT TestId(IDispatch* wrapper, LONG& testId);
  // The cached test id as it stands (-1 when none is known).
  LONG CachedTestId();
  // The iterations count: the cached one, else BC_ITER_NUM (then cached).
  HRESULT IterationsCount(int& count);
  void SetIterationsCount(int count);
  // BC_PARAM_MISMATCH_IDS, read once.
  HRESULT MismatchIds(std::vector<LONG>& ids);
  void SetMismatchIds(std::vector<LONG> ids);
  // After the entity's refresh: the count and the mismatch ids are read
  // again when next asked.
  void ForgetRefreshedCaches();

  // The placed business component: null (S_OK) for a group and for a row
  // that places none; fetched once.
  HRESULT Component(IDispatch** component);
  // The test whose flow holds the row.
  HRESULT Test(IDispatch* wrapper, IDispatch** test);
  // The key text of the row or test of an id in the row's own context.
  CBstr KeyTextOf(LONG id, const CBstr& table);

 protected:
  // The rows the post moved hear their new orders, once the entity's lock
  // is let go.
  HRESULT OnPostAnswer(const CBstr& answer) override;
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  // Asks the item of an id from the connection's factory of the table: in
  // the row's baseline or version when the row is of one.
  HRESULT ItemInContext(IDispatch* factoryObject, LONG id, const CBstr& table, IDispatch** item);

  const CRemApiLinkXPtr link_;
  const CBstr ownerTable_;
  qv::locks::Mutex cacheLock_{qv::locks::Rank::kLeaf, "flow row caches"};
  LONG testId_ = -1;
  int iterationsCount_ = 0;
  bool mismatchLoaded_ = false;
  std::vector<LONG> mismatchIds_;
  CComPtr<IComponent> component_;
  CBstr movedRows_;
};

// Where the rows a flow operation moved are told of it: the project's
// subscriptions, and the key of the flow's context (a test's or a row's;
// an empty or unparsable one: the connected project's, from the session).
struct RowTelling {
  RefPtr<CProjectData> project;
  std::shared_ptr<CQvUserSession> session;
  CBstr contextKey;
};
// Tells the rows of a MOVED_BPCOMPS text (records of row id = new order)
// their new orders (10); the first rejected notification's error.
HRESULT TellMovedRows(const RowTelling& where, const CBstr& moved);
// Tells one row a notification; S_FALSE when nobody holds it.
HRESULT TellRow(const RowTelling& where, LONG id, LONG code, const CBstr& text);
