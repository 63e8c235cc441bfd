#pragma once
// TestConfigBase: a configuration of a planning test, a row of
// "TEST_CONFIGS" (89) owned by its test through TSC_TEST_ID, read, posted
// and removed through the simple-key requests. Everything it has lives in
// its fields.
//
// A new configuration starts "No Run", with static data (0) and the
// connected user as its creator, all as loaded values. Its create sends
// TSC_NAME, TSC_DATA_STATE and OWNER_ID (never OWNER_TYPE: its owner is
// always a test). A test whose subtype's TEST_CONFIG_DATA_OPTIONS is
// exactly "DYNAMIC" makes a new configuration left at static data run with
// the test's data resource (1) instead.
//
// A configuration holds no lock of its own: locking and unlocking are the
// test's (events 14 and 15 with "ADD_TESTCONFIG1"), a post lets the test
// go again, and the lock events of the entities below it go on to the
// test. Once created, the test counts one configuration more (event 1
// "TEST_CONFIGS1").
//
// Locks: the entity's own (the base's), never held while the test, a
// factory or the server is asked.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/dependent_entity.h"

// The data a configuration runs with (TSC_DATA_STATE).
inline constexpr LONG DRU_STATIC_DATA = 0;
inline constexpr LONG DRU_TEST_DATA_RESOURCE = 1;
inline constexpr LONG DRU_TESTCONFIG_DATA_RESOURCE = 2;

class TestConfigBase final : public CQvBaseDependentField {
 public:
  static constexpr LONG kTypeCode = 89;

  TestConfigBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CQvBaseDependentField(std::move(binding), true), link_(std::move(link)) {}

  const CRemApiLinkXPtr& Link() const { return link_; }
  // TSC_TEST_ID as a number; a failed read is returned.
  HRESULT TestId(LONG& id);

  // ---- the configuration's own operations -----------------------------------
  // 6100 (text 362) unless the user may modify configurations; else the
  // put of TSC_DATA_STATE, the value unchecked.
  HRESULT PutTheDataUsage(LONG value, IDispatch* wrapper);
  // "ResetSelectedInstancesParameters" with TESTCONFIGID, TESTID and IDS
  // (the ids given, "All" for none); the answer is dropped.
  HRESULT ResetSelectedInstancesParameters(const CBstr* parameterIds);
  // The relation with a data resource: the configuration's own (ownerType
  // "TEST_CONFIGS"), its test's ("TEST"), or for none the own one when
  // there is one, else the test's; any other text, the empty one included,
  // is E_INVALIDARG. S_FALSE and none when there is no relation.
  HRESULT GetDataRelation(const CBstr* ownerType, IDispatch** relation, IDispatch* wrapper);
  // The relation TSC_DATA_STATE names: none (S_OK) for static data, the
  // test's for 1, the own for 2, and for anything else as for no owner
  // type.
  HRESULT GetActiveDataRelation(IDispatch** relation, IDispatch* wrapper);
  // The configuration's own relation with the resource, made when it has
  // none, and posted.
  HRESULT CreateDataRelation(LONG resourceId, const VARIANT& mapping, IDispatch** relation, IDispatch* wrapper);
  // A new factory of the values the configuration gives its test's
  // parameters.
  HRESULT ParameterValueFactory(IDispatch** factory);

  // ---- owned and dependent entity ------------------------------------------
  CBstr GetOwnerIdColumn() override { return CBstr(u"TSC_TEST_ID"); }
  bool GetOwnerTypeValue(CBstr& table) override {
    table = CBstr(u"TEST");
    return true;
  }
  // The connection's test factory, whatever the owner table was resolved
  // to.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // TSC_NAME and TSC_DATA_STATE.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  // The base's, then a new configuration's defaults.
  HRESULT InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) override;

  // ---- entity base -----------------------------------------------------------
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  bool LocksOwnRowOnChange() const override { return false; }
  // Events 14 and 15 go on to the test; every other one is the base's.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 protected:
  // The test's subtype rule for a new configuration, asked with no lock.
  HRESULT PreparePostUnlocked() override;
  HRESULT OnAfterCreate(const CFrec& answer) override;
  // The test lets go of its lock, then a new configuration is counted.
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  // The configuration's own relation factory (the asset service's), and
  // its test's.
  HRESULT OwnRelationFactory(IDispatch** factory, IDispatch* wrapper);
  HRESULT TestRelationFactory(IDispatch** factory);

  const CRemApiLinkXPtr link_;
  // Under the entity's lock.
  bool created_ = false;
};

// The configuration entity behind an entity of the object model; null for
// any other.
TestConfigBase* TestConfigOf(CQvBaseField* entity);
