// The factory's history and the items of its table at a stored version.
#include <memory>

#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/framework/automation_wrappers/entity_records_service.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "platform/automation/value_convert.h"

HRESULT CFactoryTemplateCore::HistoryBody(IDispatch** history) {
  const std::shared_ptr<IEntityRecordsService> service = EntityRecordsService();
  if (!service) return REGDB_E_CLASSNOTREG;
  const ScopedLock guard(this);
  return service->NewHistory(TableName(), CBstr(), Link(), history);
}

HRESULT CFactoryTemplateCore::ViewVersionBody(const VARIANT& key, LONG version, IDispatch** item) {
  if (!row_.Has(kViewsVersions)) return E_NOTIMPL;
  // Read as the number it holds, never as raw bits of another type, so
  // that a text or a short key names the entity a script meant.
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&key), 0, VT_I4))) return E_INVALIDARG;
  const CRemApiLinkXPtr link = Link();
  const auto held = UserSessionOf(link);
  if (!held) return Fail(1021, u"Project is not connected.");
  const CQvUserSession& session = *held;
  VARIANT versioned;
  VariantInit(&versioned);
  CVersionedID(session.DomainName(), session.ProjectName(), number.lVal, TableName(), version)
      .ToString()
      .CopyToVariant(&versioned);
  const HRESULT hr = ItemBody(versioned, item);
  VariantClear(&versioned);
  return hr;
}
