/*
 * Adds to the generic field entity what tasks need: the states that may not be written, the
 * factory a task owns and the column a log entry is created with.
 */
#include "client/entities/releases/tasks/task_items.h"

#include "client/core/errors/global_errors.h"
#include "client/framework/factory_template/owned_child_factory.h"

namespace {

constexpr LONG kStateRefused = 1202;
constexpr UINT kStateRefusedMessage = 489;

}  // namespace

HRESULT TaskBase::CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  return CreateFactoryOwnedBy(*this, kTaskType, factoryClass, link_, factory);
}

HRESULT TaskBase::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  if (name.EqualsNoCase(CBstr(u"TASK_STATE"))) {
    // The value is compared as text and origin is not consulted, so the refusal holds whoever
    // calls. The base has not seen the value at this point, so the field keeps its state.
    const CBstr state(value);
    if (state.EqualsNoCase(CBstr(u"Running")) || state.EqualsNoCase(CBstr(u"Finished"))) {
      return Global::MakeFormatQvError(kStateRefused, kStateRefusedMessage, state.c_str(), nullptr);
    }
  }
  return CQvBaseSimpleKeyField::put_Field(name, value, wrapper, origin);
}

HRESULT TaskLogBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"TASKL_TYPE")};
  return S_OK;
}
