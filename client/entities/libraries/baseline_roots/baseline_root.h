#pragma once
// CBaselineRoot: the automation object of a baseline root: the entity
// faces with IBaselineRoot as its own face; each property reads or writes
// its column as text.
#include "client/entities/libraries/baseline_roots/baseline_root_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/libraries.h"

inline constexpr CLSID kBaselineRootClsid = EntityClasses::BaselineRoot.clsid;

class CBaselineRoot
    : public CQvSimpleKeyField<CBaselineRoot, CQvBaseBaselineRoot, IBaselineRoot, &kBaselineRootClsid> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"BLR_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"BLR_NAME"), newVal); }
  HRESULT get_EntityType(BSTR* pVal) override {
    return GetTextProperty("get_EntityType", CBstr(u"BLR_ROOT_ENTITY"), pVal);
  }
  HRESULT put_EntityType(BSTR newVal) override {
    return PutTextProperty("put_EntityType", CBstr(u"BLR_ROOT_ENTITY"), newVal);
  }
  HRESULT get_EntityKey(BSTR* pVal) override { return GetTextProperty("get_EntityKey", CBstr(u"BLR_ROOT_KEY"), pVal); }
  HRESULT put_EntityKey(BSTR newVal) override {
    return PutTextProperty("put_EntityKey", CBstr(u"BLR_ROOT_KEY"), newVal);
  }
  HRESULT get_EntityExpFilter(BSTR* pVal) override {
    return GetTextProperty("get_EntityExpFilter", CBstr(u"BLR_ROOT_FILTER"), pVal);
  }
  HRESULT put_EntityExpFilter(BSTR newVal) override {
    return PutTextProperty("put_EntityExpFilter", CBstr(u"BLR_ROOT_FILTER"), newVal);
  }
  // "Y" in any case is obsolete; anything else is not.
  HRESULT get_IsObsolete(VARIANT_BOOL* pVal) override;
};
