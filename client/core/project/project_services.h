#pragma once
// The neighbouring services a project store and the client core create:
// customization, field metadata, alert manager, subscription registry,
// extended storage and the test factory. The subsystems that build them
// install one maker for the process; until one is installed every creation
// fails with CLASS_E_CLASSNOTAVAILABLE, which the callers report as any
// other creation failure.
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/core/project/customization_service.h"
#include "client/core/project/subscription_registry.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"

class CFrec;
class CProjectData;
class CRemApiLinkXPtr;

// The project's field metadata.
class ISystemFields {
 public:
  virtual ~ISystemFields() = default;
  virtual bool HasLink() const = 0;
  virtual void SetLink(const CRemApiLinkXPtr& link) = 0;
  // A metadata value of a field (for example "SF_IS_BY_CODE"); empty when
  // the field or the value is unknown.
  virtual CBstr FieldProperty(const CBstr& field, const CBstr& property) = 0;
};

class IAlertManagerService {
 public:
  virtual ~IAlertManagerService() = default;
  virtual HRESULT QueryDispatch(IDispatch** manager) = 0;
  // The project is closing: background work ends.
  virtual void Stop() = 0;
};

// An extended-storage proxy, bound to its owner and a link.
class IExtendedStorageObject {
 public:
  virtual ~IExtendedStorageObject() = default;
  virtual HRESULT SetClientPath(const CBstr& path) = 0;
  virtual HRESULT SetServerPath(const CBstr& path) = 0;
  virtual HRESULT QueryDispatch(IDispatch** storage) = 0;
};

// The test factory, as far as requests for test lists go.
class ITestFactoryService {
 public:
  virtual ~ITestFactoryService() = default;
  // Puts the fields to fetch for the test table into the request.
  virtual HRESULT FillFieldsRequest(CFrec& request, const VARIANT& fields) = 0;
  // The list of the tests of an answer text (a dispatch value on success).
  virtual HRESULT BuildList(const CBstr& answer, VARIANT* list) = 0;
};

class IProjectServiceMaker {
 public:
  virtual ~IProjectServiceMaker() = default;
  // Created, loaded through the link and its background load started.
  virtual HRESULT CreateCustomization(const CRemApiLinkXPtr& link,
                                      std::shared_ptr<ICustomizationService>& customization) = 0;
  // Called by the project's own store, under its lock, which it hands in so
  // that the metadata need not look the project up again. May throw
  // qv::ComError while loading.
  virtual HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                                     std::shared_ptr<ISystemFields>& fields) = 0;
  // Bound to a copy of the link.
  virtual HRESULT CreateAlertManager(const CRemApiLinkXPtr& link,
                                     std::shared_ptr<IAlertManagerService>& manager) = 0;
  virtual HRESULT CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) = 0;
  virtual HRESULT CreateExtendedStorage(IUnknown* owner, const CRemApiLinkXPtr& link,
                                        std::shared_ptr<IExtendedStorageObject>& storage) = 0;
  // Bound to the link.
  virtual HRESULT CreateTestFactory(const CRemApiLinkXPtr& link, std::shared_ptr<ITestFactoryService>& factory) = 0;
};

// The process's maker; never null (the one that has none of the services
// when nothing is installed).
std::shared_ptr<IProjectServiceMaker> ProjectServiceMaker();
// Installs a maker for the process; null puts back the one without
// services. Stores made earlier keep the maker they were made with.
void InstallProjectServiceMaker(std::shared_ptr<IProjectServiceMaker> maker);
