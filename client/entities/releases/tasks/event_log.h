#pragma once
// The project's event log (EVENT_LOG, 92): records the server writes of
// what happened in the project. A client reads and removes them through
// the generic members; it never adds one (1421, nothing sent).
#include <memory>

#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/report_templates.h"

class EventLogBase final : public CQvBaseSimpleKeyField {
 public:
  EventLogBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr, CBstr)
      : CQvBaseSimpleKeyField(std::move(binding)) {}
};

inline constexpr CLSID kEventLogClsid = EntityClasses::EventLog.clsid;

class EventLog : public CQvSimpleKeyField<EventLog, EventLogBase, IEventLog, &kEventLogClsid> {};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CEventLogFactory : public CKeyedFactory<IBaseFactoryEx, EventLogBase, EventLog> {
 public:
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
