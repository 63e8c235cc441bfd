// The events other objects of the project send an entity.
#include "client/core/errors/global_errors.h"
#include "client/core/text/value_text.h"
#include "client/framework/entity_server/entity_fetch_lock.h"
#include "client/idl/entity_base.h"

namespace {

enum NotifyCode : LONG {
  kAttachmentAdded = 4,
  kAttachmentRemoved = 5,
  kHasAttachments = 6,
  kParentCreated = 9,
  kNewValues = 12,
  kRefresh = 13,
  kFieldValue = 17,
  kMayChangeField = 18,
};

// The texts a change of the field is judged by: as loaded (a missing
// group is fetched) and as the entity holds it now. A name that is no
// field has neither; the permissions then judge the name alone.
HRESULT ChangeTexts(CQvBaseField& entity, const CBstr& field, CBstr& loaded, CBstr& current) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = entity.GetFieldValue(field, &value, nullptr, false);
  if (SUCCEEDED(hr)) loaded = CBstr(CBstr::FromVariant(value));
  VariantClear(&value);
  if (HRESULT_FACILITY(hr) == FACILITY_ITF && HRESULT_CODE(hr) == 1308) return S_OK;
  if (FAILED(hr)) return hr;
  // Both texts are read as clients read them (a memo as plain text where
  // the session asks for it): the stored text would differ from the loaded
  // one read so even where nothing changed. A changed field is read as the
  // put compares it.
  current = loaded;
  if (!entity.IsFieldModified(field)) return S_OK;
  VariantInit(&value);
  const HRESULT now = entity.GetFieldValue(field, &value, nullptr, true);
  if (SUCCEEDED(now)) current = CBstr(CBstr::FromVariant(value));
  VariantClear(&value);
  return FAILED(now) ? now : S_OK;
}

}  // namespace

HRESULT CEntityFetchAndLock::Notify(CQvBaseField& entity, LONG code, const CBstr& parameter, CBstr& answer,
                                    bool autoUnlock, const MayChange& mayChange) {
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  const CBstr& attachment = entity.TypeInfo().attachmentColumn;
  switch (code) {
    case kAttachmentAdded:
    case kAttachmentRemoved: {
      if (attachment.IsEmpty()) return S_OK;
      const bool noneLeft = !parameter.IsEmpty() && StrToLong(parameter.View()) == 0;
      if (code == kAttachmentRemoved && !noneLeft) return S_OK;
      // Read first, so that the column's group is loaded before the value
      // is set over it.
      CBstr current;
      const HRESULT hr = entity.GetFieldString(attachment, current);
      if (FAILED(hr)) return hr;
      entity.SetLoadedFieldValue(attachment, code == kAttachmentAdded ? u"Y" : u"N");
      return S_OK;
    }
    case kHasAttachments: {
      CBstr current;
      if (!attachment.IsEmpty()) {
        const HRESULT hr = entity.GetFieldString(attachment, current);
        if (FAILED(hr)) return hr;
      }
      answer = current == u"Y" ? u"1" : u"0";
      return S_OK;
    }
    case kParentCreated:
      entity.ClearHasVirtualFather();
      return S_OK;
    case kNewValues:
      entity.ApplyRecord(parameter);
      return S_OK;
    case kRefresh:
      return RefreshEntity(entity, StrToLong(parameter.View()) != 0, autoUnlock);
    case kFieldValue:
      // A name that is no field may name the entity's related data.
      return entity.GetFieldStringOrRelated(parameter, answer);
    case kMayChangeField: {
      CBstr loaded, current;
      const HRESULT read = ChangeTexts(entity, parameter, loaded, current);
      if (FAILED(read)) return read;
      const HRESULT allowed = mayChange ? mayChange(parameter, loaded, current) : S_OK;
      if (SUCCEEDED(allowed)) return allowed;
      if (entity.TypeInfo().typeNumber != 0) UnlockEntity(entity);  // the refusal is the answer
      return Global::MakeQvError(HRESULT_CODE(allowed),
                                 u"You do not have the required permissions to execute this action.",
                                 entity.TypeInfo().typeGuid, IID_IBaseField);
    }
    default:
      return S_OK;
  }
}
