#pragma once
// The project's customization service as a section and its items reach it:
// held weakly (the service owns the sections), set once the service is
// made, shared by the section and every item it made.
#include <memory>
#include <mutex>

#include "client/core/project/customization_service.h"
#include "platform/automation/hresult.h"
#include "platform/locks/ranked.h"

namespace qv::customization {

class ServiceSlot {
 public:
  void Bind(std::weak_ptr<ICustomizationService> service) {
    const std::lock_guard guard(lock_);
    service_ = std::move(service);
  }
  // The service, or 5010 "Invalid project data pointer." when there is
  // none (any more).
  HRESULT Get(std::shared_ptr<ICustomizationService>& service) const;

 private:
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kInnermost, "customization service slot"};
  std::weak_ptr<ICustomizationService> service_;
};

}  // namespace qv::customization
