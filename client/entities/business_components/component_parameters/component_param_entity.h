#pragma once
// CQvBaseComponentParam: an input or output parameter of a business
// component (FRAMEWORK_PARAM, 21), fetched and posted through the
// simple-key requests. What a parameter adds to the simple-key entity:
//   - its presented texts: the value lives in FP_FLCA_LONG_VALUE (FP_VALUE
//     is read and written there), and a parameter of value type "Table"
//     shows as type "String" under the name "SAPTable_" + its name;
//   - the rules of its puts (param_rules.h, the table renames), and, on a
//     parameter made for a flow's output, only the name, description and
//     source parameter may change (7006);
//   - its lock, which is its component's: locking and unlocking ask the
//     component (events 14, 15 "ADD_COMPPARAMS1") and a post tells it its
//     parameter flags (25 or 26) and that it changed (22);
//   - its owning component, the flow's iteration parameter feeding an
//     output parameter, and its promotion to the tests' parameters.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kComponentParamType = 21;

class CQvBaseComponentParam final : public CQvBaseSimpleKeyField {
 public:
  CQvBaseComponentParam(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseSimpleKeyField(std::move(binding)), link_(std::move(link)) {}

  // What the factory hands a parameter it makes: its component's id (-1
  // when not known yet; it is then read from FP_COMPONENT_ID) and whether
  // it is a flow's output parameter. A new parameter also gets its
  // component, a reference count of 0 and its direction as loaded values.
  HRESULT InitParam(LONG ownerComponentId, bool flowOutput, bool isNew);
  LONG OwnerComponentId();
  bool IsFlowOutput();

  // The text a client sees of a column (see above).
  HRESULT GetPresentedText(const CBstr& name, CBstr& text);

  HRESULT get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) override;
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;

  // The owning component, through the connection's component factory.
  HRESULT GetComponent(IDispatch** component);
  // The flow's iteration parameter that feeds an output parameter of a
  // flow; S_FALSE and null for any other parameter.
  HRESULT GetFlowOutputParamSrc(IDispatch** source);
  // "PromoteToTestLevel"; the server's answer as it is.
  HRESULT PromoteToTestLevel(CBstr& answer);

  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;

 protected:
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  // Whether the parameter belongs to a flow: a flow's output parameter, or
  // one of a component that stands for a flow.
  HRESULT IsFlowParam(bool* flow);
  // The owner's key text: this parameter's key with the component's type
  // and id.
  CBstr ComponentKeyText(LONG componentId);
  HRESULT ApplyTableRules(const CBstr& name, CBstr& text);
  HRESULT PutText(const CBstr& name, const CBstr& text, IDispatch* wrapper, PutOrigin origin);
  HRESULT FailServer(const class qv::ComError& error) const;

  const CRemApiLinkXPtr link_;
  // Guards the owner id and the flow flag; a leaf, held only around them.
  qv::locks::Mutex stateLock_{qv::locks::Rank::kLeaf, "component parameter state"};
  LONG ownerComponentId_ = -1;
  bool flowOutput_ = false;
};
