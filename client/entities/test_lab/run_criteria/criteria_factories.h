#pragma once
// The factories of the dependent entities of runs, tests and coverage
// (CRunIterationFactory 98, CRunCriterionFactory 86, CTestCriterionFactory
// 85, CConfigurationCoverageFactory 88, CCriterionCoverageFactory 87): the
// keyed template's lists, removals and owner entries (their override rows),
// with items of their own classes. The run-criterion factory adds nothing:
// the server makes run criteria. The coverage factories list the covered
// configuration's or criterion's columns too and send the cycles context
// (CYCLES_IDS); the configuration-coverage factory also the requirement of
// a full-coverage context (RC_REQ_ID, RECURSIVE).
//
// Locks: the factory's, then an entity's; the contexts are kept under the
// factory's lock.
#include <memory>
#include <new>
#include <type_traits>

#include "client/entities/test_lab/run_criteria/criteria_items.h"
#include "client/framework/factory_overrides/setup_entity.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/simple_key_item.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "platform/com/com_ptr.h"

template <class IFactory, class Entity, class Item>
class CRunDependentFactory : public CQvBaseFactory<IFactory> {
 public:
  using Base = CQvBaseFactory<IFactory>;
  using OwnFace = IFactory;

  // The class's own face and the faces it is built on, ahead of the
  // template's map.
  IUnknown* OwnFaceFor(REFIID iid) {
    if (iid == IFactory::kIid || iid == IBaseFactoryEx::kIid || AlsoAnswers(iid)) {
      return static_cast<IFactory*>(static_cast<IDispatchImpl<IFactory>*>(this));
    }
    return nullptr;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IBaseFactoryEx::kIid || AlsoAnswers(riid) ? S_OK : Base::InterfaceSupportsErrorInfo(riid);
  }

 protected:
  explicit CRunDependentFactory(const FactoryClass& row) : Base(row) {}
  // A further interface the own face is built on.
  virtual bool AlsoAnswers(REFIID) const { return false; }

  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override {
    return MakeSimpleKeyItemEntity(*this, this->ItemBinding(), bindings_, item,
                                   [&](const std::shared_ptr<CItemBinding>& binding) {
                                     return std::make_shared<Entity>(binding, this->Link());
                                   });
  }
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT&, const CRemApiLinkXPtr& link) override {
    return SetupEntity(*this, item, link);
  }
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override {
    return WrapItemAs<Item>(*this, entity, item);
  }

 private:
  CSimpleKeyBindings bindings_;
};

// A run's iterations are made with the run and go only with it: a removal
// is refused (1422) and nothing is sent.
class CRunIterationFactory : public CRunDependentFactory<IBaseFactoryEx, RunIterationBase, RunIteration> {
 public:
  HRESULT RemoveItem(VARIANT ItemKey) override;

 protected:
  using CRunDependentFactory::CRunDependentFactory;
};

class CRunCriterionFactory : public CRunDependentFactory<IBaseFactoryEx, RunCriterionBase, RunCriterion> {
 public:
  // Always error 1, "The specified method is disabled for current type.".
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

 protected:
  using CRunDependentFactory::CRunDependentFactory;
};

class CTestCriterionFactory : public CRunDependentFactory<IBaseFactoryEx, TestCriterionBase, TestCriterion> {
 protected:
  using CRunDependentFactory::CRunDependentFactory;
};

// What the two coverage factories share: the covered side's columns in
// the lists and the cycles context.
template <class IFactory, class Entity, class Item>
class CCoverageRowFactory : public CRunDependentFactory<IFactory, Entity, Item> {
  using Base = CRunDependentFactory<IFactory, Entity, Item>;

 public:
  HRESULT SetCyclesContext(IDispatch* cycles) override {
    const CLogRecord trace = WrapperTrace("SetCyclesContext", this);
    const typename Base::ScopedLock guard(this);
    cycles_ = CComPtr<IDispatch>(cycles);
    return S_OK;
  }
  HRESULT ResetCyclesContext() override {
    const CLogRecord trace = WrapperTrace("ResetCyclesContext", this);
    const typename Base::ScopedLock guard(this);
    cycles_ = CComPtr<IDispatch>();
    return S_OK;
  }
  // The factory's own fields, then (only when those came exactly S_OK)
  // the covered table's.
  HRESULT FillQvFields() override;

 protected:
  CCoverageRowFactory(const FactoryClass& row, const char16_t* coveredTable, bool onlyStored)
      : Base(row), coveredTable_(coveredTable), onlyStored_(onlyStored) {}
  bool AlsoAnswers(REFIID iid) const override { return iid == ICriterionCoverageFactory::kIid; }
  // The owner entries, then CYCLES_IDS when a cycles context is set.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  const char16_t* const coveredTable_;
  const bool onlyStored_;
  // Under the factory's lock.
  CComPtr<IDispatch> cycles_;
};

extern template class CCoverageRowFactory<ICriterionCoverageFactory, CriterionCoverageBase, CriterionCoverage>;
extern template class CCoverageRowFactory<IConfigurationCoverageFactory2, ConfigurationCoverageBase,
                                          ConfigurationCoverage>;

class CCriterionCoverageFactory
    : public CCoverageRowFactory<ICriterionCoverageFactory, CriterionCoverageBase, CriterionCoverage> {
 protected:
  explicit CCriterionCoverageFactory(const FactoryClass& row) : CCoverageRowFactory(row, u"TEST_CRITERIA", false) {}
};

class CConfigurationCoverageFactory
    : public CCoverageRowFactory<IConfigurationCoverageFactory2, ConfigurationCoverageBase, ConfigurationCoverage> {
 public:
  HRESULT SetFullCoverageOfRequirmentContext(LONG reqId, BSTR recursive) override;
  HRESULT ResetFullCoverageOfRequirmentContext() override;

 protected:
  explicit CConfigurationCoverageFactory(const FactoryClass& row) : CCoverageRowFactory(row, u"TEST_CONFIGS", true) {}
  // RC_REQ_ID and RECURSIVE of a full-coverage context with both set.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
  // Every earlier version of the face is the same object's.
  bool AlsoAnswers(REFIID iid) const override {
    return iid == IConfigurationCoverageFactory::kIid || CCoverageRowFactory::AlsoAnswers(iid);
  }

 private:
  // Under the factory's lock; 0 and empty when unset.
  LONG fullCoverageReqId_ = 0;
  CBstr recursive_;
};

// Makes the five classes' objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the rows back to the template.
void RegisterRunCriteriaFactories();
void UnregisterRunCriteriaFactories();
