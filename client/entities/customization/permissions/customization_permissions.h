#pragma once
// The project's permission checker (registered as the "Tables" section):
// the table properties ("Tables", rows keyed by TB_TABLE_NAME), the field
// properties ("Fields", rows keyed by SF_COLUMN_NAME) and the transition
// rules of each field for each user group ("TransitionsRules"). Entity
// code asks it before every add, change and removal whether the session's
// user may do so; the server judges again, so the checks are advisory.
//
// The checks refuse before the first load brought the tables (the
// customization makes that load before it hands this object out, so only
// a failed load leaves nothing to judge by). A table the server sent no
// grant row for has no mask: the item checks answer S_FALSE and the
// caller goes on, since the server restricts only the tables it lists.
//
// The two property tables are replaced whole at every load (one atomic
// swap); a check reads the snapshot it took for its whole run, without a
// lock and without allocating on its common path. The rule sets sit in a
// map under a leaf lock and guard their own rules.
//
// The user (name, group mask, administrator flag) is the user session of
// the link the customization was last bound to.
#include <atomic>
#include <map>
#include <unordered_map>
#include <memory>
#include <string_view>
#include <vector>

#include "client/core/link/user_session.h"
#include "client/core/project/customization_service.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/permissions/transition_rules.h"
#include "client/framework/table_metadata/table_fields.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"
#include "platform/text/case.h"

namespace qv::customization {

class CCustomization;

class CCustomizationPermissions final : public CCustomizationSection,
                                        public ICustomizationTables,
                                        public ICustomizationPermissions,
                                        public ITransitionRulesChanges,
                                        public std::enable_shared_from_this<CCustomizationPermissions> {
 public:
  CCustomizationPermissions();

  // ---- CCustomizationSection. The texts come whole (RefreshFromAnswer).
  HRESULT LoadFromSection(const CBstr& text) override;
  // The changed rows of the table properties ("Tables").
  HRESULT GetChanges(CBstr& changes) override;
  // A changed rule set, then a changed table row.
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT QueryDispatch(IDispatch** object) override;
  // The changed rule sets ("TransitionsRules"), in key order.
  HRESULT GetRulesChanges(CBstr& changes) override;

  // ---- ICustomizationTables
  HRESULT RefreshFromAnswer(const CBstr& answer) override;
  HRESULT TableNames(std::vector<CBstr>& tables) override;
  CBstr TableProperty(const CBstr& table, std::u16string_view column) override;

  // ---- ICustomizationPermissions
  HRESULT CanModifyField(const CBstr& entityName, const VARIANT& field, const VARIANT& group, LONG* value) override;
  HRESULT GetOwner(IDispatch* entity, CBstr& owner) override;
  HRESULT CheckCanRemoveItem(const CBstr& table) override;
  HRESULT CheckCanAddItem(const CBstr& table) override;
  HRESULT CheckCanModifyItem(const CBstr& table) override;
  HRESULT CheckCanModifyField(IDispatch* item, const CBstr& table, const CBstr& field, const CBstr& current,
                              const CBstr& newText, bool asWorkflow) override;
  HRESULT InheritedOwnerOfChange(IDispatch* item, const CBstr& table, const CBstr& field, CBstr& owner) override;
  HRESULT CheckCanModifyFieldOwnedBy(IDispatch* item, const CBstr& table, const CBstr& field, const CBstr& current,
                                     const CBstr& newText, bool asWorkflow, const CBstr* inheritedOwner) override;
  HRESULT CheckCanRemoveItemOf(IDispatch* item, const CBstr& table) override;

  // The table's TB_GRANT_MODIFY is not empty and shares a group with the
  // mask; no administrator pass.
  bool IsModifyItemGranted(const CBstr& table, const CBstr& mask);
  // The first table (in table order) whose TB_USER_LABEL is the label,
  // letter case ignored; empty when none.
  CBstr FindTableByUserLabel(const CBstr& label) override;
  // The rule set of a field for a group, made empty and kept when there is
  // none yet.
  std::shared_ptr<CTransitionRules> TransitionRules(const CBstr& entityName, const CBstr& fieldName, LONG groupId);
  // The automation face of that rule set: the same object while the set
  // is the same.
  HRESULT TransitionRulesFace(const CBstr& entityName, const CBstr& fieldName, LONG groupId, IDispatch** face);
  // The rule set under a key "FIELD,id"; null when none.
  std::shared_ptr<CTransitionRules> FindRules(const CBstr& key);

  // A field's property (for example "SF_IS_VISIBLE_IN_NEW_BUG"); empty when
  // unset. Whether the field has a row at all.
  CBstr FieldProperty(const CBstr& field, std::u16string_view column);
  bool HasField(const CBstr& field);
  // Writes values into a row of the table properties (fields false) or the
  // field properties (true): all of them or, when the row or a column is
  // missing, none (false). Readers keep the tables they hold; the next
  // check reads the written ones. Written table rows are marked changed.
  bool WriteProperties(bool fields, const CBstr& key,
                       const std::vector<std::pair<std::u16string_view, CBstr>>& values);

 protected:
  void Clear() override {}
  HRESULT LoadRows(SectionData&) override { return S_OK; }

 private:
  // What the checks read of one field and one table, found once at load:
  // the values stay in the snapshot's tables.
  struct FieldRights {
    const CBstr* table;
    const CBstr* grant;
    const CBstr* owners;
    bool isKey;
    bool transitionLogic;
  };
  struct TableRights {
    const CBstr* grantAdd;
    const CBstr* grantModify;
    const CBstr* grantDelete;
    const CBstr* ownersDelete;
    const CBstr* ownerField;
  };
  template <class Rights>
  using Index = std::unordered_map<std::u16string, Rights, qv::text::NoCaseHash, qv::text::NoCaseEqual>;
  // One load's tables, never changed once published. The indexes find a
  // row by name, letter case ignored, in about the same time however many
  // rows there are, and without copying the name.
  struct Snapshot {
    std::shared_ptr<const CTableFields> fields;
    std::shared_ptr<const CTableFields> tables;
    Index<FieldRights> fieldIndex;
    Index<TableRights> tableIndex;
    const FieldRights* Field(const CBstr& name) const;
    const TableRights* Table(const CBstr& name) const;
  };
  struct NoCaseLess {
    bool operator()(const CBstr& a, const CBstr& b) const { return qv::text::CompareNoCase(a.View(), b.View()) < 0; }
  };
  static std::shared_ptr<const Snapshot> MakeSnapshot(std::shared_ptr<const CTableFields> fields,
                                                      std::shared_ptr<const CTableFields> tables);

  std::shared_ptr<const Snapshot> Tables() const { return snapshot_.load(); }
  std::shared_ptr<CQvUserSession> Session() const;
  HRESULT CheckItemGrant(const CBstr& table, const CBstr* TableRights::*grant);
  HRESULT CheckTransitionRules(const CBstr& field, const CBstr& groups, const CBstr& current, const CBstr& next);
  HRESULT LoadTransitionRules(const CBstr& data);
  // The owner of an item of the table: the text of its owner field; where
  // the table names none, the owner of the parent its items take it from
  // (a design step's test, a component step's or parameter's component, a
  // flow row's test, an iteration's flow row), the parent fetched; empty
  // when there is neither or no item.
  HRESULT ItemOwner(const Snapshot& tables, const CBstr& table, IDispatch* item, CBstr& owner);
  // The table's own owner field; empty when it names none.
  static CBstr OwnerFieldOf(const Snapshot& tables, const CBstr& table);
  // The parent an item of the table takes its owner from, fetched; S_FALSE
  // when the table's items have none or this one is under none yet.
  HRESULT ParentItem(const CBstr& table, IDispatch* item, CBstr& parentTable, CComPtr<IDispatch>& parent);

  std::atomic<std::shared_ptr<const Snapshot>> snapshot_;
  // One writer at a time replaces the snapshot (loads and property puts).
  mutable qv::locks::Mutex writerLock_{qv::locks::Rank::kLeaf, "permission tables writer"};
  CComPtr<IDispatch> face_;
  mutable qv::locks::Mutex rulesLock_{qv::locks::Rank::kLeaf, "transition rule map"};
  std::map<CBstr, std::shared_ptr<CTransitionRules>, NoCaseLess> rules_;
  // The faces handed out, each with the set it stands for.
  struct RulesFace {
    std::shared_ptr<CTransitionRules> rules;
    CComPtr<IDispatch> object;
  };
  std::map<CBstr, RulesFace, NoCaseLess> ruleFaces_;
};

// The permissions object of a customization; null when it has none.
std::shared_ptr<CCustomizationPermissions> PermissionsOf(CCustomization& core);

}  // namespace qv::customization
