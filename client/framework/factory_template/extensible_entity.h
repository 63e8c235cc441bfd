#pragma once
// The entity objects of the classes whose entities carry extension objects
// of their own: requirements 7 (CReqFactory), tests 10 (CTestFactory), test
// sets 11 (CTestSetFactory), test instances 12 (CTSTestFactory). The
// factory tells the extensions how each entity was made when it sets the
// entity up. An entity subsystem whose entity adds members of its own
// derives its class from CExtensibleFactoryEntity and keeps the kind's
// extensions so.
#include <memory>

#include "client/framework/extensions/entity_object_extensions.h"
#include "client/framework/factory/factory_entity.h"
#include "client/framework/factory_template/factory_class.h"
#include "client/framework/template_support/extensible_entity.h"

// The entity extension kind of a class; -1 for the classes whose entities
// carry none.
LONG EntityExtensionKindOf(const FactoryClass& row);

// Entity classes of their own for these tables (the test entity) derive
// from it, so that their extensions are made and told as the template's.
class CExtensibleFactoryEntity : public CFactoryEntity, public IExtensibleEntityBase {
 public:
  CExtensibleFactoryEntity(std::shared_ptr<CItemBinding> binding, LONG kind)
      : CFactoryEntity(std::move(binding)), kind_(kind) {}

  LONG ExtensionKind() const { return kind_; }
  CEntityObjectExtensions& EntityExtensions() { return extensions_; }

  bool SupportsExtensions() const override { return true; }
  HRESULT GetExtensionHost(IUnknown** host) override {
    return QueryExtensionHost(extensions_.GetControllingUnknown(), host);
  }
  HRESULT GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) override;

  // The requirement coverage factory of a requirement, test or test
  // instance: made once by the requirements subsystem and handed out again
  // afterwards. Keeps made when none is kept yet (made by the caller with
  // no lock of the entity held, since a factory's lock comes first) and
  // gives the one kept.
  CComPtr<IDispatch> KeepCoverageFactory(const CComPtr<IDispatch>& made);
  CComPtr<IDispatch> KeptCoverageFactory();

 private:
  const LONG kind_;
  // Under the entity's lock.
  CComPtr<IDispatch> coverageFactory_;
  CEntityObjectExtensions extensions_;
};

// The entity of a class of an entity extension kind: a new one, or one of
// the factory base's otherwise.
std::shared_ptr<CFactoryEntity> MakeFactoryEntity(const FactoryClass& row, std::shared_ptr<CItemBinding> binding);

// Tells the extensions of an extensible entity how it was made (by the
// key it was asked for: a null key makes a virtual entity); nothing for any
// other entity.
void InitializeEntityExtensions(CQvBaseField& entity, const VARIANT& key, bool hasVirtualFather,
                                const CRemApiLinkXPtr& link);
