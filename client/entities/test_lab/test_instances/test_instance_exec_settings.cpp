// The execution settings of one test instance: kind 1 of its test set,
// with the instance's own id as the second key, so that the instance's
// event-handle field holds them.
#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/entities/test_lab/execution_settings/exec_settings.h"
#include "client/entities/test_lab/test_instances/test_instance_entity.h"
#include "client/idl/entity_base.h"

namespace {

constexpr LONG kInstanceSettings = 1;
constexpr LONG kVirtual = 6020;

}  // namespace

HRESULT CQvBaseTSTest::GetExecutionSettings(IDispatch** settings, const CRemApiLinkXPtr& link) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // An instance not yet created has no id: the settings object would take
  // the test set's defaults for all its instances in its place and write
  // there.
  if (isVirtual == VARIANT_TRUE) {
    return Global::MakeQvError(kVirtual, u"Can not get ExecutionSettings for virtual TSTest.", TypeInfo().typeGuid,
                               IBaseField::kIid);
  }
  VARIANT owner;
  VariantInit(&owner);
  VARIANT instance;
  VariantInit(&instance);
  HRESULT hr = S_OK;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    LONG test = -1;
    LONG testSet = -1;
    if (FAILED(hr = EnsureTestId(test)) || FAILED(hr = EnsureTestSetId(testSet))) return hr;
    owner.vt = VT_I4;
    owner.lVal = testSet;
    if (FAILED(hr = get_Field(CBstr(TSTEST_UNIQUE_ID), &instance, nullptr))) {
      VariantClear(&instance);
      return hr;
    }
  }
  // Made with the entity's lock let go: the settings object finds this
  // instance again through the test set's instance factory, whose lock
  // comes before an entity's.
  hr = CExecSettings::Create(kInstanceSettings, owner, instance, link, settings);
  VariantClear(&instance);
  return hr;
}
