#pragma once
// What an action-permission object needs of the connection that hands it
// out.
#include <memory>

#include "client/core/project/customization_service.h"
#include "platform/automation/hresult.h"

class IActionPermissionOwner {
 public:
  virtual ~IActionPermissionOwner() = default;
  // The connection's project customization, as its Customization getter
  // gives it.
  virtual HRESULT GetCustomization(std::shared_ptr<ICustomizationService>& customization) = 0;
};
