// The objects a test instance hands out: its runs, its test set, its test
// and configuration, its step parameters and parameter values, its defect
// links and history, and what the server generates from it. Factories and
// other objects are made with the instance's lock let go, since their
// locks come before an entity's.
#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/framework/link_factories/run_factory_binding.h"
#include "client/entities/test_lab/test_instances/test_instance_entity.h"
#include "client/entities/test_lab/test_sets/test_set_factory.h"
#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/entities/test_plan/step_params/step_params.h"
#include "client/framework/extensions/entity_by_key.h"
#include "client/framework/factory/answer_intake.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/link_factories/link_factory.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

namespace {

// Gives out the objects and server results that belong to one test instance. Most methods clear
// their output, read the ids and key text they need from the entity, and only then create or fetch
// the other object through the caller's link. GetLastRun builds on GetRunFactory, and
// GetRelatedEntity on GetTestSet and the baseline pinned to that set. The two Generate methods
// create no objects: they call the server by name and hold the entity's lock throughout.
constexpr LONG kVirtualRunFactory = 6020;
constexpr LONG kUnexpected = 5000;

// A VT_I4 variant owns nothing, so callers need not clear the result.
VARIANT Number(LONG value) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = value;
  return number;
}

// The test set's pinned baseline; -1 for none.
LONG PinnedBaselineOf(IDispatch* testSet) {
  // Every failure in this function ends in -1, so GetRelatedEntity then shows the entity without a
  // baseline instead of failing.
  CComPtr<IBaseField> field;
  if (!testSet || FAILED(testSet->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field))) || !field) {
    return -1;
  }
  VARIANT value;
  VariantInit(&value);
  BSTR column = SysAllocString(TESTSET_PINNED_BASELINE);
  const HRESULT hr = field->get_Field(column, &value);
  SysFreeString(column);
  LONG baseline = -1;
  if (SUCCEEDED(hr)) {
    // The field may hold the baseline as an object, whose ID is read, or as a plain value, which
    // is converted through its text.
    if (value.vt == VT_DISPATCH && value.pdispVal) {
      CComPtr<IBaseField> object;
      VARIANT id;
      VariantInit(&id);
      if (SUCCEEDED(value.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&object))) && object &&
          SUCCEEDED(object->get_ID(&id))) {
        baseline = StrToLong(CBstr(CBstr::FromVariant(id)).View());
      }
      VariantClear(&id);
    } else if (value.vt != VT_EMPTY && value.vt != VT_NULL) {
      const CBstr text(CBstr::FromVariant(value));
      if (!text.IsEmpty()) baseline = StrToLong(text.View());
    }
  }
  // Releases the object or string the field returned; the baseline has already been copied out as
  // a number.
  VariantClear(&value);
  // Zero and negative numbers count as no baseline, so a field holding "0" gives -1.
  return baseline > 0 ? baseline : -1;
}

}  // namespace

HRESULT CQvBaseTSTest::GetRunFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  try {
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    get_Virtual(&isVirtual);
    // Runs are bound to their instance by its id and key, so an instance that is still virtual is
    // refused before a factory is made.
    if (isVirtual == VARIANT_TRUE) {
      return Global::MakeQvError(kVirtualRunFactory, u"Can not get RunFactory for virtual TSTest.", TypeInfo().typeGuid,
                                 IBaseField::kIid);
    }
    const FactoryClass* row = FindFactoryClass(u"CRunFactory");
    if (!row) return REGDB_E_CLASSNOTREG;
    LONG testSet = -1;
    LONG test = -1;
    LONG instance = -1;
    CBstr keyText;
    {
      // All numbers and the key text are copied out under one hold of the lock. Nothing below
      // reads the entity again, so the factory can be made with the lock released.
      const qv::sys::CriticalSectionLock guard(EntityLock());
      HRESULT hr = S_OK;
      // The number read is not used further, but a failure to read it ends the call before a key
      // text is taken from an instance without an id.
      if (IdNumber() < 0) {
        LONG id = -1;
        if (FAILED(hr = GetFieldLong(CBstr(TSTEST_UNIQUE_ID), &id))) return hr;
      }
      if (FAILED(hr = EnsureTestSetId(testSet)) || FAILED(hr = EnsureTestId(test))) return hr;
      if (FAILED(hr = GetFieldLong(CBstr(TSTEST_TEST_INSTANCE), &instance))) return hr;
      keyText = GetKeyText();
    }
    CComPtr<IUnknown> made;
    HRESULT hr = CreateFactoryObjectOfClass(*row, &made);
    if (FAILED(hr)) return hr;
    VARIANT key;
    VariantInit(&key);
    keyText.CopyToVariant(&key);
    CComPtr<_IRunFactoryOfTestInstance> runs;
    // The interface the object offers decides the binding: the runs' own one takes test set, test,
    // key and instance number, the general one only the owner's type and key.
    if (SUCCEEDED(made->QueryInterface(_IRunFactoryOfTestInstance::kIid, reinterpret_cast<void**>(&runs))) && runs) {
      hr = runs->InitializeForTestInstance(link, testSet, test, key, instance, VARIANT_FALSE);
    } else {
      // The runs' own binding is not part of the client yet: the factory
      // lists the runs the instance owns.
      CComPtr<IFactoryAnswerIntake> binding;
      hr = made->QueryInterface(IFactoryAnswerIntake::kIid, reinterpret_cast<void**>(&binding));
      if (SUCCEEDED(hr)) hr = binding->InitializeFactory(kTypeCode, key, VARIANT_FALSE, link);
    }
    // Cleared before the result is tested, so both bindings and their failures release the key's
    // string.
    VariantClear(&key);
    if (FAILED(hr)) return hr;
    // The query adds the caller's reference; the one held by made is released on return.
    return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
  } catch (const qv::ComError& error) {
    // Exceptions must not cross the interface boundary, so each is turned into an error code with
    // error information.
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  } catch (...) {
    return Global::MakeQvError(kUnexpected, u"Unknown error", TypeInfo().typeGuid, IBaseField::kIid);
  }
}

HRESULT CQvBaseTSTest::GetLastRun(IDispatch** run, const CRemApiLinkXPtr& link) {
  if (!run) return E_POINTER;
  *run = nullptr;
  LONG test = -1;
  LONG testSet = -1;
  HRESULT hr = EnsureTestId(test);
  if (FAILED(hr) || FAILED(hr = EnsureTestSetId(testSet))) return hr;
  CComPtr<IDispatch> factory;
  // A virtual instance fails here with GetRunFactory's error, which is passed on unchanged.
  if (FAILED(hr = GetRunFactory(&factory, link))) return hr;
  CComPtr<_IRunFactoryOfTestInstance> runs;
  // GetRunFactory can also return a factory with only the general binding. Such a factory cannot
  // find a last run, hence the error.
  if (FAILED(factory->QueryInterface(_IRunFactoryOfTestInstance::kIid, reinterpret_cast<void**>(&runs))) || !runs) {
    return REGDB_E_CLASSNOTREG;
  }
  LONG id = -1;
  {
    // Read after GetRunFactory, which goes to the unique-id field when the id is still negative;
    // an earlier read could give that negative number.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    id = IdNumber();
  }
  return runs->GetLastRun(test, testSet, id, run);
}

HRESULT CQvBaseTSTest::GetTestSet(IDispatch** testSet, const CRemApiLinkXPtr& link) {
  if (!testSet) return E_POINTER;
  *testSet = nullptr;
  LONG id = -1;
  // The instance stores only the number of its test set, so the object is fetched by that id on
  // each call.
  const HRESULT hr = EnsureTestSetId(id);
  if (FAILED(hr)) return hr;
  const VARIANT key = Number(id);
  return GetTestSetById(key, link, testSet);
}

// An id of zero or less gives S_FALSE with a null entity. That is a success code, so callers must
// check the pointer as well.
HRESULT CQvBaseTSTest::GetRelatedEntity(LONG id, const CBstr& table, IDispatch** entity, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  // No test or configuration (a new instance's -1): nothing to show.
  if (id <= 0) return S_FALSE;
  const auto session = UserSessionOf(link);
  if (!session) return Global::MakeQvError(1021, u"Project is not connected.", TypeInfo().typeGuid, IBaseField::kIid);
  CComPtr<IDispatch> testSet;
  // The test set is needed only for its baseline, yet a failure to get it fails the whole call:
  // without it, the wrong version of the test could be shown.
  HRESULT hr = GetTestSet(&testSet, link);
  if (FAILED(hr)) return hr;
  // A test set pinned to a baseline shows its tests as the baseline holds
  // them.
  const LONG baseline = PinnedBaselineOf(testSet.get());
  CRemApiLinkXPtr through = link;
  if (baseline > 0) {
    // The baseline is part of the key: test 12 with baseline 4 gives a key for the test as held in
    // baseline 4, while without a baseline the plain key of test 12 is used.
    const CBaselinedID key(session->DomainName(), session->ProjectName(), id, table, baseline);
    return GetEntityByExtensibleKey(key, through, entity);
  }
  const CExtensibleID key(session->DomainName(), session->ProjectName(), id, table);
  return GetEntityByExtensibleKey(key, through, entity);
}

HRESULT CQvBaseTSTest::GetParams(IDispatch** params, const CRemApiLinkXPtr& link) {
  if (!params) return E_POINTER;
  *params = nullptr;
  CComObject<qv::test_plan::CStepParams>* made = nullptr;
  HRESULT hr = CComObject<qv::test_plan::CStepParams>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // CreateInstance returns an object without references. Holding it at once means every early
  // return below releases it.
  CComPtr<IDispatch> held(static_cast<IStepParams*>(made));
  CBstr data;
  LONG test = -1;
  LONG id = -1;
  {
    // The field's text, the test and the id are read together, so they describe the same state of
    // the instance.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    if (FAILED(hr = GetFieldString(CBstr(u"TS_STEP_PARAMS_DATA"), data))) return hr;
    if (FAILED(hr = EnsureTestId(test))) return hr;
    id = IdNumber();
  }
  // The parameter object keeps its own lock around its server calls.
  if (data.IsEmpty() || data == CBstr(u"Empty2")) {
    qv::test_plan::StepParamOwner owner;
    owner.kind = kTypeCode;
    owner.key1 = test;
    owner.key2 = id;
    owner.key3 = -1;
    hr = made->RefreshFromServer(owner, link, 0, false);
  } else {
    // The marker itself is not parameter data and must not reach the loader, so it becomes an
    // empty text.
    if (data == CBstr(u"Empty")) data = CBstr();
    hr = made->LoadFromText(kTypeCode, test, id, link, data);
  }
  if (FAILED(hr)) return hr;
  *params = held.Detach();
  return S_OK;
}

HRESULT CQvBaseTSTest::GetParameterValueFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CBstr key;
  bool isNew = false;
  LONG test = -1;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // The values are those of the instance's test's parameters: a factory
    // without the test lists none and reads as an owner without values.
    const HRESULT hr = EnsureTestId(test);
    if (FAILED(hr)) return hr;
    // The key and the new-entity flag are taken under the same lock, so they agree. A new instance
    // is not refused as in GetRunFactory; the flag tells the factory about it.
    key = GetKeyText();
    isNew = IsNewEntity();
  }
  // Made and bound with the entity's lock let go: the factory's lock comes
  // first.
  return MakeParameterValueFactory(kTypeCode, key, isNew, test, link, factory);
}

HRESULT CQvBaseTSTest::GenerateXMLDescription(bool showDesignSteps, CBstr& xml, const CRemApiLinkXPtr& link) {
  xml = CBstr();
  // Held across the server call, since no factory with an earlier lock is made here.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  HRESULT hr = S_OK;
  if (IdNumber() < 0) {
    LONG id = -1;
    if (FAILED(hr = GetFieldLong(CBstr(TSTEST_UNIQUE_ID), &id))) return hr;
  }
  CFrec request;
  request.AddLong(u"ID", IdNumber());
  // The entry is left out, not sent as "N", when the steps are not wanted.
  if (showDesignSteps) request.Add(u"SHOW_DESIGN_STEPS", u"Y");
  try {
    // Failures of the named call arrive as exceptions; xml was emptied at the start and stays so
    // in that case.
    xml = NamedServerCall(link, u"GenerateTestInstanceXML", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return S_OK;
}

HRESULT CQvBaseTSTest::GenerateTestConfiguration(const CBstr& name, LONG* id, const CRemApiLinkXPtr& link) {
  if (!id) return E_POINTER;
  *id = -1;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  CFrec request;
  request.AddLong(u"ID", IdNumber());
  request.Add(u"NEW_CONFIG_NAME", name);
  CBstr answerText;
  try {
    answerText = NamedServerCall(link, u"GenerateTestConfigFromInstance", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  CFrec answer(answerText);
  // The answer's record has to be read before its entries can be fetched.
  answer.ReadRecord();
  *id = StrToLong(answer.Get(u"NEW_CONFIG_ID").View());
  // The instance takes over the new configuration while still locked: an answer of "31" gives 31
  // both to the caller and to the entity. If the call fails, the caller gets -1 and the entity
  // keeps its old configuration.
  testConfigId_ = *id;
  return S_OK;
}

HRESULT CQvBaseTSTest::GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // A new factory on every request (as a test set's): one kept by the
  // entity would be let go wherever the object cache lets the entity go,
  // under the project store's lock, which comes after a factory's.
  VARIANT owner;
  VariantInit(&owner);
  // The owner is given by its key text. The variant holds a copy of that string, which is cleared
  // below whether or not the factory was made.
  GetKeyText().CopyToVariant(&owner);
  const HRESULT hr =
      CreateLinkFactory(u"CAll2BugLinkFactory", kTypeCode, owner, IsNewEntity(), CBstr(TSTEST_TABLE), link, factory);
  VariantClear(&owner);
  return hr;
}

// Uses the link kept in the entity, where the other form works through the link its caller passes.
HRESULT CQvBaseTSTest::get_BugLinkFactory(IDispatch** factory) { return GetBugLinkFactory(factory, link_); }

// Succeeds with a null factory, so callers cannot rely on S_OK alone before using the pointer.
HRESULT CQvBaseTSTest::GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr&) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return S_OK;
}

// Answers false for each instance without asking the server, and ignores the object and link it is
// given.
HRESULT CQvBaseTSTest::GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch*, const CRemApiLinkXPtr&) {
  if (!linked) return E_POINTER;
  *linked = VARIANT_FALSE;
  return S_OK;
}
