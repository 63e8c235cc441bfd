#pragma once
// The entity of a test parameter, a row of "TEST_PARAMS" (67) that one
// test declares: an object of the component runtime of its own (its
// controlling IUnknown), so that the extension objects of the automation
// object can hold the entity as they hold any object, and extensible
// (IExtensibleEntityBase: it says so; the extension host is what its
// identity answers for it; it makes no extension objects of its own). Its
// references and the factory's shared owners count together: the object
// goes with the last of either (MakeComEntityRef).
//
// A parameter's lock is its test's: locking, unlocking and the lock state
// go to the owning test (events 14 and 15 with "ADD_TESTPARAM1"), and a
// post lets the test go again. A new parameter posts its test (OWNER_ID),
// its name and a use count of 0 beside NEW_VALUES; once created, the test
// hears that it has parameters (event 20 "Y").
//
// Locks: the entity's own (the base's). Events to the test go out with it
// let go.
#include <atomic>
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/factory/factory_entity.h"
#include "client/framework/template_support/extensible_entity.h"
#include "platform/com/object.h"

class [[gnu::visibility("hidden")]] CTestParameterEntity final : private qv::com::ModuleLockHolder,
                                   public CFactoryEntity,
                                   public IUnknown,
                                   public IExtensibleEntityBase {
 public:
  static constexpr LONG kTypeCode = 67;

  CTestParameterEntity(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CFactoryEntity(std::move(binding)), link_(std::move(link)) {}

  // A new entity held by one shared owner, which holds one reference.
  static std::shared_ptr<CFactoryEntity> Make(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);

  // Attaches the parameter to its test (the factory's owner id). A new one
  // learns the test's id and a use count of 0 as loaded values.
  HRESULT AttachToOwner(LONG testId);
  LONG OwnerTestId();

  // ---- entity base ------------------------------------------------------
  // The owning test's lock: event 14 (changed reports VARIANT_FALSE: the
  // parameter itself holds no lock), event 15, and the test's IsLocked.
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  bool LocksOwnRowOnChange() const override { return false; }
  // The first change of a posted parameter locks the test first.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  // A name is stored without the blanks around it.
  HRESULT SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                        PutOrigin origin = PutOrigin::kClient) override;
  // A duplicate name is refused as 8203 with its own text.
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;
  // OWNER_ID and TABLE_NAME; "GetHistStepParams" for a version or a
  // baseline's parameter, else "GetSimpleKeyEntity".
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;

  // ---- IUnknown: its identity and nothing else.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override;

  // ---- IExtensibleEntityBase
  bool SupportsExtensions() const override { return true; }
  HRESULT GetExtensionHost(IUnknown** host) override { return QueryExtensionHost(this, host); }
  HRESULT GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) override;

 protected:
  // TABLE_NAME, OWNER_ID; for a new parameter TP_NAME and TP_REF_COUNT
  // (then left out of NEW_VALUES, as TP_TEST_ID, which OWNER_ID names).
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  HRESULT OnAfterCreate(const CFrec& answer) override;
  // Event 20 "Y" after a creation, then the test lets go of its lock.
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  ~CTestParameterEntity() override = default;

  const CRemApiLinkXPtr link_;
  std::atomic<ULONG> count_{0};
  // Under the entity's lock.
  LONG ownerTestId_ = -1;
  bool created_ = false;
};
