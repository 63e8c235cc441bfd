#pragma once
// The automation object of a test parameter: the entity faces with
// ITestParameter as its own face, and the wrapper extensions the project's
// extensions offer for test parameters (kind 67). Whatever the class does
// not have is theirs: an interface is asked of them once the class's own
// are through (the first that answers wins), a name its faces do not know
// is looked up in their dispatch faces, in the order they were made.
#include <vector>

#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"
#include "client/framework/shared_entity_faces/wrapper_extensions.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_parameters.h"

inline constexpr CLSID kTestParameterClsid = EntityClasses::TestParameter.clsid;

class CTestParameter : public CQvSimpleKeyField<CTestParameter, CQvBaseField, ITestParameter, &kTestParameterClsid>,
                       public CWrapperExtensions<CTestParameter> {
  using Base = CQvSimpleKeyField<CTestParameter, CQvBaseField, ITestParameter, &kTestParameterClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CTestParameter)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()

  // kind: the wrapper extension kind the factory's class has.
  explicit CTestParameter(LONG kind) : CWrapperExtensions<CTestParameter>(*this), kind_(kind) {}

  // ---- ITestParameter -------------------------------------------------------
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"TP_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"TP_NAME"), newVal); }
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"TP_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"TP_DESCRIPTION"), newVal);
  }
  // Traced as the field members they are.
  HRESULT get_DefaultValue(VARIANT* pVal) override { return get_Field(CBstr(u"TP_DEFAULT_VALUE"), pVal); }
  HRESULT put_DefaultValue(VARIANT newVal) override { return put_Field(CBstr(u"TP_DEFAULT_VALUE"), newVal); }
  // The test of TP_TEST_ID.
  HRESULT get_OwnerTest(IDispatch** pVal) override;
  // TP_REF_COUNT is not 0.
  HRESULT get_IsUsed(VARIANT_BOOL* pVal) override;

  // The extensions are made once, when the factory attaches the entity,
  // and handed the entity's field services; what they answer does not
  // change the attach.
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override {
    const HRESULT hr = Base::AttachEntity(vLink, vEntity);
    if (FAILED(hr)) return hr;
    BindWrapperExtensions(ServerLink(), kind_, InnerEntityRef());
    return hr;
  }

 protected:
  const std::vector<IDispatch*>* LateFaces() override { return &ExtensionDispatches(); }

 private:
  const LONG kind_;
};
