/*
 * Answers questions about an entity's records by handing out histories, attachment factories and
 * audit factories. Attachment factories are made anew on each call, while audit factories come
 * from one shared member that lives as long as the service. Installing puts the attachment
 * factory's maker in place before the service can be reached, and uninstalling undoes the two in
 * reverse.
 */
#include "client/entities/defects/attachments/records_service.h"

#include <memory>

#include "client/entities/defects/attachments/attachment_factory.h"
#include "client/core/entities/entity_key.h"
#include "client/entities/defects/audit/history.h"
#include "client/idl/list.h"

HRESULT CAttachmentRecordsService::NewHistory(const CBstr& table, const CBstr& keyText, const CRemApiLinkXPtr& link,
                                              IDispatch** history) {
  // Cleared before the refusal below, so a caller never finds an old pointer after E_FAIL.
  if (history) *history = nullptr;
  // An entity the server does not hold yet goes by a temporary negative id
  // and has no recorded changes.
  if (!keyText.IsEmpty() && CExtensibleID::GetIdFromText(keyText) < 0) return E_FAIL;
  // An empty key skips the check above and goes on to Create; the empty third argument is the
  // additional key, which NewKeyedHistory fills.
  return CHistory::Create(table, keyText, CBstr(), link, history);
}

HRESULT CAttachmentRecordsService::NewKeyedHistory(const CBstr& table, const CBstr& keyText,
                                                   const CBstr& additionalKey, const CRemApiLinkXPtr& link,
                                                   IDispatch** history) {
  return CHistory::Create(table, keyText, additionalKey, link, history);
}

HRESULT CAttachmentRecordsService::AttachmentFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, LONG flags,
                                                     const CBstr& filter, IDispatch** factory) {
  if (!factory) return E_POINTER;
  return MakeAttachmentFactoryOf(entity, link, static_cast<SHORT>(flags), filter, factory);
}

HRESULT CAttachmentRecordsService::HasAttachment(CQvBaseField& entity, IDispatch*, const CRemApiLinkXPtr& link,
                                                 VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  // The entity's own column answers without a list being fetched. Only types lacking one pay for
  // the temporary factory below, which is released when the method returns.
  if (!entity.TypeInfo().attachmentColumn.IsEmpty()) return entity.get_HasAttachment(has);
  CComPtr<IDispatch> made;
  HRESULT hr = MakeAttachmentFactoryOf(entity, link, 0, CBstr(), &made);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> factory;
  if (FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
  CComPtr<IList> list;
  if (FAILED(hr = factory->NewList(nullptr, &list))) return hr;
  LONG count = 0;
  // A null list from a successful call counts as no attachments, since count stays 0. Any failure
  // on the way leaves the answer at VARIANT_FALSE and returns the error.
  if (list && FAILED(hr = list->get_Count(&count))) return hr;
  *has = count > 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CAttachmentRecordsService::AuditRecordFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link,
                                                      IDispatch** factory) {
  // The flag alone tells the two audit calls apart: false asks for the record factory, true for
  // the property factory, both from the same kept set.
  return auditFactories_.Get(entity, link, false, factory);
}

HRESULT CAttachmentRecordsService::AuditPropertyFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link,
                                                        IDispatch** factory) {
  return auditFactories_.Get(entity, link, true, factory);
}

void InstallAttachments() {
  RegisterAttachmentFactory();
  SetEntityRecordsService(std::make_shared<CAttachmentRecordsService>());
}

void UninstallAttachments() {
  // Let go of the service's kept factories outside the installation's lock.
  std::shared_ptr<IEntityRecordsService> installed = EntityRecordsService();
  // The local reference keeps the service alive through this call, so its destruction can't start
  // inside it; the reset that follows gives up that reference.
  SetEntityRecordsService(nullptr);
  installed.reset();
  UnregisterAttachmentFactory();
}
