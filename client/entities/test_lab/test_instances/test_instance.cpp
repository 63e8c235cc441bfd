/*
 * Gives automation callers their view of a test instance, while the data and most of the work stay
 * in the inner CQvBaseTSTest. AttachEntity has to succeed first; until then the members that need
 * the entity answer kNotAttached. Most of them run through WithEntity, which checks and clears the
 * out slot before handing over to the entity, and plain text columns go through the base's text
 * property helpers. Coverage and history come from separately registered services, and their
 * absence is reported as REGDB_E_CLASSNOTREG.
 */
#include "client/entities/test_lab/test_instances/test_instance.h"

#include <memory>

#include "client/core/factories/table_names.h"
#include "client/entities/test_lab/test_instances/test_instance_parts.h"
#include "client/framework/automation_wrappers/entity_records_service.h"
#include "client/framework/automation_wrappers/keyed_history_service.h"

namespace {

// Runs the entity's part of a member once the out slot is cleared.
template <class Out, class Call>
HRESULT WithEntity(CTSTest& self, const char* member, Out* out, Call call) {
  // The order of the checks decides the answer: a null slot gives E_POINTER even on an unattached
  // object, and an unattached object still gets its slot cleared. The call writes through its own
  // captured pointer, so on failure the caller sees the cleared value unless the call wrote
  // something.
  const CLogRecord trace = WrapperTrace(member, &self);
  if (!out) return E_POINTER;
  *out = Out{};
  if (!self.InnerEntity()) return CTSTest::kNotAttached;
  return call(*self.InnerEntity());
}

}  // namespace

// Each cast picks one particular base subobject, since the class has several dispatch bases and
// the pointers differ. The kind is only stored here; AttachEntity uses it once there is a link and
// an entity.
CTSTest::CTSTest(LONG kind) : Base(Base::FacesInOwnOrder{}), CWrapperExtensions<CTSTest>(*this), kind_(kind) {
  RegisterDualFace(static_cast<IDispatchImpl<ITSTest4>*>(this));
  RegisterDualFace(static_cast<CLinkableEntityFace<CTSTest>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ICoverable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAlertable2Dispatch>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportParameterValues>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISubtypedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

const CBstr& CTSTest::HasLinkageColumn() {
  // Built on first use and kept for the life of the program, so the returned reference stays valid
  // for callers.
  static const CBstr column(TSTEST_HAS_LINKAGE);
  return column;
}

HRESULT CTSTest::AttachEntity(VARIANT vLink, VARIANT vEntity) {
  const HRESULT hr = Base::AttachEntity(vLink, vEntity);
  if (FAILED(hr)) return hr;
  // Must follow the base's attach, which supplies the link and the entity handed over here. When
  // that fails, the extensions are left unbound.
  BindWrapperExtensions(ServerLink(), kind_, InnerEntityRef());
  return hr;
}

// Matches the exact interface ID against a fixed list, older interface versions included. The list
// is separate from the faces registered in the constructor, so a new interface has to be entered
// in both places.
HRESULT CTSTest::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kFaces[] = {
      &ITSTest::kIid,         &ITSTest2::kIid,         &ITSTest3::kIid,       &ITSTest4::kIid,
      &IBaseField::kIid,      &IBaseField2::kIid,      &IBaseField3::kIid,    &IBaseField4::kIid,
      &IBaseFieldEx::kIid,    &_IBaseField::kIid,      &ILinkable::kIid,      &ICoverable::kIid,
      &IAlertable::kIid,      &IFollowUpManager::kIid, &IAlertable2Dispatch::kIid,
      &ISupportParameterValues::kIid, &ISubtypedEntity::kIid, &IMailableEntity::kIid};
  for (const IID* face : kFaces) {
    if (riid == *face) return S_OK;
  }
  return S_FALSE;
}

HRESULT CTSTest::get_ID(VARIANT* id) {
  return WithEntity(*this, "get_ID", id, [&](CQvBaseTSTest& entity) { return entity.GetIdText(id); });
}

// The history is looked up by the instance's key text together with its test's ID, so the ID has
// to be obtained first. A missing service is reported before that read is tried.
HRESULT CTSTest::get_History(IDispatch** pVal) {
  return WithEntity(*this, "get_History", pVal, [&](CQvBaseTSTest& entity) -> HRESULT {
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    // The result is not looked at: the flag starts as VARIANT_FALSE, so a read that leaves it
    // alone counts as not virtual.
    entity.get_Virtual(&isVirtual);
    // A virtual instance gets S_FALSE and a null history, so a caller that tests only for failure
    // must still check the pointer.
    if (isVirtual == VARIANT_TRUE) return S_FALSE;
    // One test covers two cases: no service is registered, or the registered one does not offer
    // keyed history.
    const auto service = std::dynamic_pointer_cast<IKeyedHistoryService>(EntityRecordsService());
    if (!service) return REGDB_E_CLASSNOTREG;
    LONG testId = -1;
    const HRESULT hr = entity.EnsureTestId(testId);
    if (FAILED(hr)) return hr;
    return service->NewKeyedHistory(entity.TypeInfo().tableName, entity.GetKeyText(), CBstr(testId), ServerLink(),
                                    pVal);
  });
}

HRESULT CTSTest::get_Status(BSTR* pVal) { return GetTextProperty("get_Status", CBstr(TSTEST_STATUS), pVal); }
HRESULT CTSTest::put_Status(BSTR newVal) { return PutTextProperty("put_Status", CBstr(TSTEST_STATUS), newVal); }
HRESULT CTSTest::get_HostName(BSTR* pVal) { return GetTextProperty("get_HostName", CBstr(TSTEST_HOST_NAME), pVal); }
HRESULT CTSTest::put_HostName(BSTR newVal) {
  return PutTextProperty("put_HostName", CBstr(TSTEST_HOST_NAME), newVal);
}
HRESULT CTSTest::get_ExecutionParams(BSTR* pVal) {
  return GetTextProperty("get_ExecutionParams", CBstr(TSTEST_EPARAMS), pVal);
}
HRESULT CTSTest::put_ExecutionParams(BSTR newVal) {
  return PutTextProperty("put_ExecutionParams", CBstr(TSTEST_EPARAMS), newVal);
}
// Type and name are read from TS_ columns through the same helper as the instance's own columns.
HRESULT CTSTest::get_Type(BSTR* pVal) { return GetTextProperty("get_Type", CBstr(u"TS_TYPE"), pVal); }
HRESULT CTSTest::get_TestName(BSTR* pVal) { return GetTextProperty("get_TestName", CBstr(u"TS_NAME"), pVal); }

// Asks the entity for its name instead of reading a column. The text is allocated only on success,
// so a failure leaves the caller a null BSTR.
HRESULT CTSTest::get_Name(BSTR* pVal) {
  return WithEntity(*this, "get_Name", pVal, [&](CQvBaseTSTest& entity) {
    CBstr name;
    const HRESULT hr = entity.GetName(name);
    if (SUCCEEDED(hr)) *pVal = name.AllocSysString();
    return hr;
  });
}

HRESULT CTSTest::get_HasSteps(VARIANT_BOOL* pVal) {
  return WithEntity(*this, "get_HasSteps", pVal, [&](CQvBaseTSTest& entity) {
    LONG steps = 0;
    const HRESULT hr = entity.GetFieldLong(CBstr(u"TS_STEPS"), &steps);
    // The step count is turned into a proper VARIANT_BOOL: 3 steps give VARIANT_TRUE, which is -1,
    // and not the number 3. A failed read leaves VARIANT_FALSE.
    if (SUCCEEDED(hr)) *pVal = steps != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  });
}

HRESULT CTSTest::get_Instance(LONG* pVal) {
  return WithEntity(*this, "get_Instance", pVal, [&](CQvBaseTSTest& entity) {
    // Held until the lambda returns, so the field is read entirely under the entity's lock.
    const qv::sys::CriticalSectionLock guard(entity.EntityLock());
    return entity.GetFieldLong(CBstr(TSTEST_TEST_INSTANCE), pVal);
  });
}

HRESULT CTSTest::get_TestId(VARIANT* pVal) {
  return WithEntity(*this, "get_TestId", pVal, [&](CQvBaseTSTest& entity) {
    LONG id = -1;
    const HRESULT hr = entity.EnsureTestId(id);
    // The number goes out by way of its decimal text. On failure the VARIANT stays empty.
    if (SUCCEEDED(hr)) CBstr(id).CopyToVariant(pVal);
    return hr;
  });
}

// Finds another entity through an ID column of this one. The cache belongs to the inner entity and
// a negative value means not read yet, so a column that holds a negative number is read again on
// the next call. Two threads arriving together may both read the column, and each stores what it
// read.
HRESULT CTSTest::RelatedEntity(const char* member, std::atomic<LONG>& cache, const CBstr& column, const CBstr& table,
                               IDispatch** entity) {
  return WithEntity(*this, member, entity, [&](CQvBaseTSTest& inner) {
    LONG id = cache.load();
    if (id < 0) {
      // Read while negative only: one read serves every automation object
      // of the instance.
      const HRESULT hr = inner.GetFieldLong(column, &id);
      // Returning before the store keeps the cache negative, so the next call tries the read
      // again.
      if (FAILED(hr)) return hr;
      cache.store(id);
    }
    return inner.GetRelatedEntity(id, table, entity, ServerLink());
  });
}

HRESULT CTSTest::get_Test(IDispatch** pVal) {
  // The cache is reached through the entity, so a missing one has to be caught before
  // RelatedEntity's arguments are formed. WithEntity still gives the usual trace, E_POINTER or
  // kNotAttached; its lambda is not reached here.
  if (!InnerEntity()) return WithEntity(*this, "get_Test", pVal, [](CQvBaseTSTest&) { return S_OK; });
  return RelatedEntity("get_Test", InnerEntity()->CachedTestId(), CBstr(TSTEST_TEST_ID), CBstr(TEST_TABLE), pVal);
}

HRESULT CTSTest::get_TestConfiguration(IDispatch** pVal) {
  // The same guard as in get_Test, as this cache too is a member of the entity.
  if (!InnerEntity()) return WithEntity(*this, "get_TestConfiguration", pVal, [](CQvBaseTSTest&) { return S_OK; });
  return RelatedEntity("get_TestConfiguration", InnerEntity()->CachedTestConfigId(), CBstr(TSTEST_TEST_CONFIG_ID),
                       CBstr(TEST_CONFIGS_TABLE), pVal);
}

HRESULT CTSTest::get_RunFactory(IDispatch** pVal) {
  // This object's link is passed with the call because one entity can serve several automation
  // objects. The members below do the same.
  return WithEntity(*this, "get_RunFactory", pVal,
                    [&](CQvBaseTSTest& entity) { return entity.GetRunFactory(pVal, ServerLink()); });
}

HRESULT CTSTest::get_LastRun(IDispatch** pVal) {
  return WithEntity(*this, "get_LastRun", pVal,
                    [&](CQvBaseTSTest& entity) { return entity.GetLastRun(pVal, ServerLink()); });
}

HRESULT CTSTest::get_TestSet(IDispatch** pVal) {
  return WithEntity(*this, "get_TestSet", pVal,
                    [&](CQvBaseTSTest& entity) { return entity.GetTestSet(pVal, ServerLink()); });
}

HRESULT CTSTest::get_Params(IDispatch** pVal) {
  return WithEntity(*this, "get_Params", pVal,
                    [&](CQvBaseTSTest& entity) { return entity.GetParams(pVal, ServerLink()); });
}

HRESULT CTSTest::get_ExecutionSettings(IDispatch** pVal) {
  return WithEntity(*this, "get_ExecutionSettings", pVal,
                    [&](CQvBaseTSTest& entity) { return entity.GetExecutionSettings(pVal, ServerLink()); });
}

HRESULT CTSTest::get_HasCoverage(VARIANT_BOOL* pVal) {
  return WithEntity(*this, "get_HasCoverage", pVal,
                    [&](CQvBaseTSTest& entity) { return entity.GetHasCoverage(pVal); });
}

HRESULT CTSTest::GenerateXMLDescription(VARIANT_BOOL ShowDesignSteps, BSTR* pVal) {
  return WithEntity(*this, "GenerateXMLDescription", pVal, [&](CQvBaseTSTest& entity) {
    CBstr xml;
    // Any value but VARIANT_FALSE asks for the design steps, so a caller that passes 1 instead of
    // -1 is understood as well.
    const HRESULT hr = entity.GenerateXMLDescription(ShowDesignSteps != VARIANT_FALSE, xml, ServerLink());
    if (SUCCEEDED(hr)) *pVal = xml.AllocSysString();
    return hr;
  });
}

HRESULT CTSTest::GenerateTestConfiguration(BSTR testConfigurationName, LONG* pVal) {
  return WithEntity(*this, "GenerateTestConfiguration", pVal, [&](CQvBaseTSTest& entity) {
    return entity.GenerateTestConfiguration(CBstr(testConfigurationName), pVal, ServerLink());
  });
}

HRESULT CTSTest::get_SubjectId(LONG* pVal) {
  // The caller's value stays when the planning test's folder is not known.
  const CLogRecord trace = WrapperTrace("get_SubjectId", this);
  // WithEntity is not used because it would set the caller's value to 0; its two checks are
  // repeated here in the same order.
  if (!pVal) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetSubjectId(pVal);
}

HRESULT CTSTest::CoverRequirementEx(VARIANT Req, VARIANT RequirementFilter, VARIANT_BOOL Recursive) {
  // There is no out slot to clear, so the checks are written out. The trace carries the name
  // CoverRequirement, which is the one to search the log for.
  const CLogRecord trace = WrapperTrace("CoverRequirement", this);
  if (!InnerEntity()) return kNotAttached;
  // The local shared pointer keeps the coverage part alive until the call has returned.
  const std::shared_ptr<ITestInstanceCoveragePart> coverage = TestInstanceCoveragePart();
  if (!coverage) return REGDB_E_CLASSNOTREG;
  return coverage->CoverRequirement(*InnerEntity(), Req, RequirementFilter, Recursive != VARIANT_FALSE,
                                    ServerLink());
}

HRESULT CTSTest::get_CoverageFactory(IDispatch** pVal) {
  return WithEntity(*this, "get_CoverageFactory", pVal, [&](CQvBaseTSTest& entity) -> HRESULT {
    const std::shared_ptr<ITestInstanceCoveragePart> coverage = TestInstanceCoveragePart();
    // The slot is already null at this point, so the caller gets the error together with a null
    // factory.
    if (!coverage) return REGDB_E_CLASSNOTREG;
    return coverage->CoverageFactory(entity, ServerLink(), pVal);
  });
}

HRESULT CTSTest::get_ParameterValueFactory(IDispatch** pVal) {
  return WithEntity(*this, "get_ParameterValueFactory", pVal,
                    [&](CQvBaseTSTest& entity) { return entity.GetParameterValueFactory(pVal, ServerLink()); });
}
