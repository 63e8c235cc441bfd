/*
 * Gives automation callers a test as a COM object that holds no test data itself: its methods
 * check their arguments, then hand the work to the attached entity, to a service or to an
 * installed part. AttachEntity has to succeed first; until then the methods that need the entity
 * answer kNotAttached. Services and parts are looked up at each call, and a missing one gives
 * REGDB_E_CLASSNOTREG. Business-process interfaces take their own path, from
 * CTestBusinessProcessQuery through BusinessProcessFace to the part, which is asked only for tests
 * of a fitting type.
 */
#include "client/entities/test_plan/tests/test_wrapper.h"

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/entities/test_plan/tests/data_hiding_rights.h"
#include "client/entities/test_plan/tests/test_parts.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/shared_entity_faces/asset_support_faces.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"
#include "client/framework/version_control/test_vcs_maker.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kGeneralError = 1002;

// The face QueryBusinessProcessInterface asks the test for.
constexpr IID kBusinessProcess5 = qv::GuidFrom("4F006939-1B8E-4F93-B22A-5CFFF8BEC098");

// Only these two types, in either case of letters, have a business-process face.
bool IsBusinessProcessType(const CBstr& type) {
  return qv::text::EqualsNoCase(type.View(), u"BUSINESS-PROCESS") || qv::text::EqualsNoCase(type.View(), u"FLOW");
}

}  // namespace

// Has no interfaces of its own: it clears the result and lets the test decide, so what the test's
// part does not claim ends as E_NOINTERFACE.
HRESULT CTestBusinessProcessQuery::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return test_.BusinessProcessFace(iid, object);
}

// Each cast picks one base of the object, and each such base has its own address, so the pointer
// registered is the one belonging to that interface. The list of faces in
// InterfaceSupportsErrorInfo is separate and has to be kept up by hand.
CTest::CTest(LONG kind) : Base(Base::FacesInOwnOrder{}), CWrapperExtensions<CTest>(*this), kind_(kind) {
  RegisterDualFace(static_cast<IDispatchImpl<ITest3>*>(this));
  RegisterDualFace(static_cast<CLinkableEntityFace<CTest>*>(this));
  RegisterDualFace(static_cast<CAuditableEntityFace<CTest>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ICoverable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAlertable2Dispatch>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IVersionedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaselinedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRelations3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssets>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRepositoryItems>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportTestParameters>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportParameterValues>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISubtypedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportDataRelation>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

const CBstr& CTest::HasLinkageColumn() {
  // Built once at the first call and kept, so the reference handed out stays good.
  static const CBstr column(u"TS_HAS_LINKAGE");
  return column;
}

HRESULT CTest::AttachEntity(VARIANT vLink, VARIANT vEntity) {
  const HRESULT hr = Base::AttachEntity(vLink, vEntity);
  if (FAILED(hr)) return hr;
  // Must follow the base's attach, which supplies the link and the entity bound here. If that
  // fails, the extensions are left as they were.
  BindWrapperExtensions(ServerLink(), kind_, InnerEntityRef());
  return hr;
}

// An interface outside the list gives S_FALSE, which is a success code: callers have to compare
// with S_OK, not test for failure.
HRESULT CTest::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kFaces[] = {
      &ITest::kIid,           &ITest2::kIid,           &ITest3::kIid,           &IBaseField3::kIid,
      &IBaseField2::kIid,     &IBaseField::kIid,       &IAlertable::kIid,       &IFollowUpManager::kIid,
      &_IBaseField::kIid,     &IObjectLockingSupport::kIid, &ILinkable::kIid,   &IAuditable::kIid,
      &IBaseFieldEx::kIid,    &IMailableEntity::kIid,  &IBaseFieldExMail::kIid, &ICoverable::kIid,
      &IAlertable2Dispatch::kIid, &IVersionedEntity::kIid, &IBaselinedEntity::kIid,
      &ISupportAssetRelations::kIid, &ISupportAssetRelations2::kIid, &ISupportAssets::kIid,
      &ISupportAssetRepositoryItems::kIid, &ISupportTestParameters::kIid, &ISupportParameterValues::kIid,
      &ISubtypedEntity::kIid, &ISupportDataRelation::kIid};
  for (const IID* face : kFaces) {
    if (riid == *face) return S_OK;
  }
  return S_FALSE;
}

HRESULT CTest::Refresh() {
  const CLogRecord trace = WrapperTrace("RefreshEx", this);
  // The methods here share this order: the trace opens first, then the result pointer is checked
  // and cleared, then the attached entity is asked for. A caller that gets kNotAttached thus finds
  // its result already set to a known value.
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->RefreshEx();
}

HRESULT CTest::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  const CLogRecord trace = WrapperTrace("Mail", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Mail(CBstr(SendTo), CBstr(SendCc), Option, CBstr(Subject), CBstr(Comment));
}

// Attachments of a checked-out test lie in its checkout folder. The entity works out that folder
// and the flag, and the records service makes the factory from them.
HRESULT CTest::get_Attachments(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Attachments", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IEntityRecordsService> service = EntityRecordsService();
  if (!service) return REGDB_E_CLASSNOTREG;
  CBstr folder;
  LONG flag = 0;
  // Asked only after the service is known to be there, so the fields are not read for nothing.
  const HRESULT hr = InnerEntity()->GetAttachmentsFolder(folder, flag);
  if (FAILED(hr)) return hr;
  return service->AttachmentFactory(*InnerEntity(), ServerLink(), flag, folder, pVal);
}

HRESULT CTest::get_IgnoreDataHiding(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IgnoreDataHiding", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  // The right is needed even to read the setting. A user without it gets the refusal, with the
  // result left at VARIANT_FALSE.
  if (!UserMayIgnoreDataHiding(ServerLink())) return RefuseDataHiding(kTestClsid, ITest::kIid);
  *pVal = InnerEntity()->IgnoreDataHiding() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTest::put_IgnoreDataHiding(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("put_IgnoreDataHiding", this);
  if (!InnerEntity()) return kNotAttached;
  if (!UserMayIgnoreDataHiding(ServerLink())) return RefuseDataHiding(kTestClsid, ITest::kIid);
  // Only VARIANT_TRUE, which is -1, turns the setting on; a caller passing 1 turns it off.
  InnerEntity()->SetIgnoreDataHiding(newVal == VARIANT_TRUE);
  return S_OK;
}

// The older form of CoverRequirementEx: it has no filter to pass and answers with an order.
HRESULT CTest::CoverRequirement(VARIANT Req, LONG Order, VARIANT_BOOL Recursive, LONG* pOrder) {
  const CLogRecord trace = WrapperTrace("CoverRequirement", this);
  if (!pOrder) return E_POINTER;
  *pOrder = 0;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<ITestCoveragePart> coverage = TestCoveragePart();
  if (!coverage) return REGDB_E_CLASSNOTREG;
  // An empty variant stands for no filter. Unlike the data hiding setting, a recursive flag of any
  // value but VARIANT_FALSE counts as true.
  VARIANT noFilter;
  VariantInit(&noFilter);
  const HRESULT hr =
      coverage->CoverRequirement(*InnerEntity(), Req, noFilter, Recursive != VARIANT_FALSE, ServerLink());
  // The coverage takes no order: the caller's comes back as the order the
  // requirement got.
  if (SUCCEEDED(hr)) *pOrder = Order;
  return hr;
}

HRESULT CTest::get_NumOfConfigurations(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_NumOfConfigurations", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  LONG count = 0;
  // A column that cannot be read counts -1, as the typed read leaves it.
  InnerEntity()->GetFieldLong(CBstr(u"TS_CONFIGURATIONS_COUNT"), &count);
  *pVal = count;
  // The result of the read is not passed on: the caller gets S_OK whether the count is real or -1.
  return S_OK;
}

// The cheap questions come first: without a part, for an interface the part does not know, or with
// no entity attached, the answer is E_NOINTERFACE and no field is read.
HRESULT CTest::BusinessProcessFace(REFIID iid, void** face) {
  *face = nullptr;
  const std::shared_ptr<ITestBusinessProcessPart> part = TestBusinessProcessPart();
  if (!part || !part->IsBusinessProcessFace(iid) || !InnerEntity()) return E_NOINTERFACE;
  CBstr type;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(u"TS_TYPE"), type);
  // A type that could not be read goes back as its own error, so the caller can tell it from a
  // test that has no such face.
  if (FAILED(hr)) return hr;
  // QueryFace counts on this check having been made and does not get the type passed.
  if (!IsBusinessProcessType(type)) return E_NOINTERFACE;
  return part->QueryFace(InnerEntityRef(), ServerLink(), iid, face);
}

HRESULT CTest::get_QueryBusinessProcessInterface(IUnknown** ppVal) {
  const CLogRecord trace = WrapperTrace("get_QueryBusinessProcessInterface", this);
  if (!ppVal) return E_POINTER;
  *ppVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // Held until the query is answered, so the entity's type cannot change under the lock between
  // the check and the making of the face.
  const qv::sys::CriticalSectionLock guard(InnerEntity()->EntityLock());
  return AutomationObject()->QueryInterface(kBusinessProcess5, reinterpret_cast<void**>(ppVal));
}

HRESULT CTest::CoverRequirementEx(VARIANT Req, VARIANT RequirementFilter, VARIANT_BOOL Recursive) {
  const CLogRecord trace = WrapperTrace("CoverRequirement", this);
  if (!InnerEntity()) return kNotAttached;
  // The local shared reference keeps the part alive through the call, even if another thread takes
  // it away meanwhile.
  const std::shared_ptr<ITestCoveragePart> coverage = TestCoveragePart();
  if (!coverage) return REGDB_E_CLASSNOTREG;
  return coverage->CoverRequirement(*InnerEntity(), Req, RequirementFilter, Recursive != VARIANT_FALSE,
                                    ServerLink());
}

HRESULT CTest::get_CoverageFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_CoverageFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<ITestCoveragePart> coverage = TestCoveragePart();
  if (!coverage) return REGDB_E_CLASSNOTREG;
  // The coverage part makes the factory for this test and link; with no part installed there is
  // none to give.
  return coverage->CoverageFactory(*InnerEntity(), ServerLink(), pVal);
}

// True when the entity is shown in a version or in a baseline. The version is written only in the
// first case, so callers set it to -1 beforehand and find -1 for a baseline. The entity must be
// attached: it is used here without a check.
bool CTest::ShownVersion(LONG& version) {
  CFrec named;
  InnerEntity()->AddVersionOrBaseline(named);
  if (named.Exists(u"VERSION_NUMBER")) {
    version = named.GetLong(u"VERSION_NUMBER");
    return true;
  }
  return named.Exists(u"BASELINE_ID");
}

// A version shown answers at once with its own number, and a baseline with -1. Otherwise the
// entity is asked, but only if the project has version control.
HRESULT CTest::get_VersionNumber(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_VersionNumber", this);
  if (!pVal) return E_POINTER;
  *pVal = -1;
  if (!InnerEntity()) return kNotAttached;
  LONG shown = -1;
  if (ShownVersion(shown)) {
    *pVal = shown;
    return S_OK;
  }
  const RefPtr<CProjectData> project = InnerEntity()->Project();
  // A project without version control is no error: the number stays -1 and the call succeeds.
  if (!project || !project->VCS) return S_OK;
  // A failed read is the caller's to know; the number is -1 then, as it
  // is for a test without one.
  LONG number = -1;
  const HRESULT hr = InnerEntity()->GetVersionNumber(&number);
  if (FAILED(hr)) return hr;
  *pVal = number;
  return S_OK;
}

// A test shown in a version or a baseline is view-only; the version number itself is not needed
// here.
HRESULT CTest::get_IsViewOnly(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IsViewOnly", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  LONG shown = -1;
  *pVal = ShownVersion(shown) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTest::get_VC(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Vcs", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The entity makes the object and also gets a shared reference to itself, which the made object
  // can hold on to.
  return InnerEntity()->get_VC(InnerEntityRef(), CBstr(u"TS"), pVal, ServerLink());
}

// Success does not promise an object: a shown version or baseline, or a test not yet in version
// control, gives S_OK with null, so callers have to check the pointer.
HRESULT CTest::get_VCS(IDispatch** ppVal) {
  const CLogRecord trace = WrapperTrace("get_VCS", this);
  if (!ppVal) return E_POINTER;
  *ppVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // A version or a baseline shown has no version control of its own.
  LONG shown = -1;
  if (ShownVersion(shown)) return S_OK;
  const RefPtr<CProjectData> project = InnerEntity()->Project();
  if (!project || !project->VCS) {
    // A project without version control is an error here, with a text for the user, while
    // get_VersionNumber takes the same case as a success.
    return Global::MakeQvError(kGeneralError, u"Project is not under version control can'not get VCS object",
                               kTestClsid, ITest3::kIid);
  }
  CBstr info;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(u"TEST_VCS_INFO"), info);
  if (FAILED(hr)) return hr;
  CFrec read(info);
  read.ReadRecord();
  // Only a plain NO ends here. If the mark is missing the object is still made, whereas
  // GetCheckoutPathIfExist asks for an outright YES.
  if (read.Get(u"EXISTINVCS").EqualsNoCase(u"NO")) return S_OK;
  return CreateTestVcs(ServerLink(), InnerEntity()->GetKeyText(), info, ppVal);
}

HRESULT CTest::get_ExtendedStorage(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ExtendedStorage", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The automation object goes along as the wrapper, so the storage is tied to the object the
  // caller uses and not to the bare entity.
  return InnerEntity()->GetExtendedStorage(pVal, AutomationObject());
}

HRESULT CTest::get_VersionData(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_VersionData", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_VersionData(InnerEntityRef(), CBstr(u"TS"), pVal, ServerLink());
}

HRESULT CTest::get_AssetRelationFactory(IDispatch** pVal) {
  // The relation members differ only in the service method they name: the shared helper gets it as
  // a member pointer, together with the name for the trace and the caller's result.
  return ForwardToAssetService(*this, "get_AssetRelationFactory", pVal, &IEntityAssetService::RelationFactory);
}

HRESULT CTest::Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) {
  return DownloadThroughAssetService(*this, Condition, FilterMask, pDownloadInfoXml);
}

HRESULT CTest::GetEntityStorageSize(BSTR Condition, LONG FilterMask, LONG* pTotalSize) {
  const CLogRecord trace = WrapperTrace("GetEntityStorageSize", this);
  if (!pTotalSize) return E_POINTER;
  *pTotalSize = 0;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
  if (!service) return REGDB_E_CLASSNOTREG;
  // The size goes straight into the caller's variable, which was set to 0 above in case the
  // service fails before writing it.
  return service->StorageSize(*InnerEntity(), AutomationObject(), ServerLink(), CBstr(Condition), FilterMask,
                              *pTotalSize);
}

HRESULT CTest::get_Using(IList** pVal) {
  return ForwardToAssetService(*this, "get_Using", pVal, &IEntityAssetService::Using);
}

HRESULT CTest::get_UsedBy(IList** pVal) {
  return ForwardToAssetService(*this, "get_UsedBy", pVal, &IEntityAssetService::UsedBy);
}

HRESULT CTest::get_ContainsBrokenRelation(VARIANT_BOOL* pVal) {
  return ForwardToAssetService(*this, "get_ContainsBrokenRelation", pVal, &IEntityAssetService::ContainsBrokenRelation);
}

HRESULT CTest::get_UserAssetFactory(IDispatch** pVal) {
  return ForwardToAssetService(*this, "get_UserAssetFactory", pVal, &IEntityAssetService::UserAssetFactory);
}

HRESULT CTest::get_AssetRepositoryItemFactory(IDispatch** pVal) {
  return ForwardToAssetService(*this, "get_AssetRepositoryItemFactory", pVal,
                               &IEntityAssetService::RepositoryItemFactory);
}

// Makes a child factory of the given class that belongs to this test. The owner is described by
// its type code, key and whether it is new, not by a pointer to it. The member name serves only
// the trace.
HRESULT CTest::OwnedFactory(const char* member, std::u16string_view factoryClass, IDispatch** factory) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return CreateOwnedChildFactory(factoryClass, CQvBaseBusinessProcess::kTypeCode, InnerEntity()->GetKeyText(),
                                 InnerEntity()->IsNewEntity(), ServerLink(), factory);
}

HRESULT CTest::get_TestParameterFactory(IDispatch** pVal) {
  // Tracing, the pointer check and the attach check are all done in OwnedFactory.
  return OwnedFactory("get_TestParameterFactory", u"CTestParameterFactory", pVal);
}

// Does not go through OwnedFactory, because this factory needs the base test's id besides the
// owner's key.
HRESULT CTest::get_ParameterValueFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ParameterValueFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The values belong to the base test whose parameters this test uses,
  // which need not be the test itself. An empty base id leaves -1, and the
  // factory then takes the test's own id.
  LONG baseTest = -1;
  CBstr key;
  bool isNew = false;
  {
    // The base id, the key and the new mark are read under one lock, so they describe the same
    // state of the test.
    const qv::sys::CriticalSectionLock guard(InnerEntity()->EntityLock());
    const HRESULT hr = InnerEntity()->GetFieldLong(CBstr(u"TS_BASE_TEST_ID"), &baseTest);
    // A read that fails ends the call; it is not taken for an empty base id, which would bind the
    // factory to the wrong test.
    if (FAILED(hr)) return hr;
    key = InnerEntity()->GetKeyText();
    isNew = InnerEntity()->IsNewEntity();
  }
  // Made and bound with the test's lock let go: the factory's lock comes
  // first.
  return MakeParameterValueFactory(CQvBaseBusinessProcess::kTypeCode, key, isNew, baseTest, ServerLink(), pVal);
}

// The answer is yes for every test and does not depend on the entity, so it is given even before
// one is attached.
HRESULT CTest::IsTestParametersSupported(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("IsTestParametersSupported", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_TRUE;
  return S_OK;
}
