#pragma once
// The automation objects of content definitions, roots and parts: the
// entity faces every item has, with IContentDefinition, IContentRoot or
// IContentPart as the own face. Each property traces itself and reads or
// writes its column of the entity; a definition's factory properties make
// a new factory owned by the definition at every call.
#include "client/entities/libraries/content/content_entities.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/libraries.h"

inline constexpr CLSID kContentDefinitionClsid = EntityClasses::ContentDefinition.clsid;
inline constexpr CLSID kContentPartClsid = EntityClasses::ContentPart.clsid;

class CContentDefinition : public CQvSimpleKeyField<CContentDefinition, CQvBaseContentDefinition, IContentDefinition,
                                                    &kContentDefinitionClsid> {
 public:
  HRESULT get_ParentId(LONG* pVal) override { return GetNumberProperty("get_ParentId", CBstr(u"COD_PARENT_ID"), pVal); }
  HRESULT get_ParentType(BSTR* pVal) override {
    return GetTextProperty("get_ParentType", CBstr(u"COD_PARENT_TYPE"), pVal);
  }
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"COD_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"COD_NAME"), newVal); }
  HRESULT get_ContentPartFactory(IDispatch** pVal) override;
  HRESULT get_ContentRootFactory(IDispatch** pVal) override;
  HRESULT get_AutoCompleteType(QvAPI_AUTOCOMPLETE_TYPE* pVal) override;
  HRESULT put_AutoCompleteType(QvAPI_AUTOCOMPLETE_TYPE newVal) override;

 private:
  // A new factory of the class bound to this definition as its owner.
  HRESULT OwnedFactory(const char* member, const char16_t* factoryClass, IDispatch** factory);
};

class CContentRoot
    : public CQvSimpleKeyField<CContentRoot, CQvBaseContentRoot, IContentRoot, &CLSID_ContentRoot> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"CRT_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"CRT_NAME"), newVal); }
  HRESULT get_RootEntityId(LONG* pVal) override {
    return GetNumberProperty("get_RootEntityId", CBstr(u"CRT_ROOT_ENTITY_ID"), pVal);
  }
  HRESULT put_RootEntityId(LONG newVal) override;
  HRESULT get_RootEntityType(BSTR* pVal) override {
    return GetTextProperty("get_RootEntityType", CBstr(u"CRT_ROOT_ENTITY_TYPE"), pVal);
  }
  HRESULT put_RootEntityType(BSTR newVal) override {
    return PutTextProperty("put_RootEntityType", CBstr(u"CRT_ROOT_ENTITY_TYPE"), newVal);
  }
  // The content definition the root belongs to.
  HRESULT get_Parent(IDispatch** pVal) override;
};

class CContentPart
    : public CQvSimpleKeyField<CContentPart, CQvBaseContentPart, IContentPart, &kContentPartClsid> {
 public:
  HRESULT get_HolderId(LONG* pVal) override { return GetNumberProperty("get_HolderId", CBstr(u"CP_HOLDER_ID"), pVal); }
  HRESULT get_HolderType(BSTR* pVal) override {
    return GetTextProperty("get_HolderType", CBstr(u"CP_HOLDER_TYPE"), pVal);
  }
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"CP_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"CP_NAME"), newVal); }
  HRESULT get_EntityType(BSTR* pVal) override {
    return GetTextProperty("get_EntityType", CBstr(u"CP_ENTITY_TYPE"), pVal);
  }
  HRESULT put_EntityType(BSTR newVal) override {
    return PutTextProperty("put_EntityType", CBstr(u"CP_ENTITY_TYPE"), newVal);
  }
  HRESULT get_Filter(BSTR* pVal) override { return GetTextProperty("get_Filter", CBstr(u"CP_FILTER_DATA"), pVal); }
  HRESULT put_Filter(BSTR newVal) override { return PutTextProperty("put_Filter", CBstr(u"CP_FILTER_DATA"), newVal); }
};
