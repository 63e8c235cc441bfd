/*
 * Gives a folder its place in the tree and keeps the root folder's name from being changed. The
 * factories for sub-folders and models differ only in class name and relation, and both are tied
 * to this folder and its link. A field change passes through put_Field, which checks the name
 * column of the root and hands everything else to the base class.
 */
#include "client/entities/business_components/bp_models/bp_model_folder_entity.h"

#include "client/core/text/string_table.h"
#include "client/entities/business_components/bp_models/bp_model_support.h"
#include "platform/system/critical_section.h"

namespace {

constexpr LONG kCannotRenameRoot = 1304;
constexpr UINT kRootFolderName = 660;
constexpr UINT kCannotRenameRootMessage = 619;

}  // namespace

HRESULT CBPModelFolderBase::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  return qv::bp_models::ConnectionFactoryOf(link, u"BPM_MODEL_FOLDERS", factory);
}

HRESULT CBPModelFolderBase::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                              const CRemApiLinkXPtr&) {
  factories.clear();
  for (int which = 0; which < 2; ++which) {
    CComPtr<IDispatch> made;
    HRESULT hr = which == 0 ? GetFolderFactory(&made) : GetModelFactory(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> factory;
    // The helpers return the factory as IDispatch, while the tree needs IBaseFactory.
    if (FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
    factories.push_back(factory);
  }
  return S_OK;
}

HRESULT CBPModelFolderBase::GetModelFactory(IDispatch** factory) {
  return qv::bp_models::MakeChildFactory(u"CBPModelFactory", qv::bp_models::kModelRelation, *this, link_, factory);
}

HRESULT CBPModelFolderBase::GetFolderFactory(IDispatch** factory) {
  return qv::bp_models::MakeChildFactory(u"CBPModelFolderFactory", qv::bp_models::kSubFolderRelation, *this, link_,
                                         factory);
}

HRESULT CBPModelFolderBase::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  if (name.EqualsNoCase(GetNameColumn())) {
    LONG id = 0;
    // A folder whose id cannot be read is not taken for the root, and its name goes to the base
    // class unchecked.
    if (SUCCEEDED(EntityIdAsLong(*this, &id)) && id == kBPModelRootFolderId) {
      VARIANT text;
      VariantInit(&text);
      const bool isText = SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR));
      // A value that cannot become text counts as an empty name, which differs from the root's and
      // is refused. The text is copied before VariantClear frees it.
      const CBstr newName = isText ? CBstr(text.bstrVal) : CBstr();
      VariantClear(&text);
      // With "Models" as the resource text, "MODELS" passes on to the base class and "Models 2" is
      // refused before the field is touched.
      if (!newName.EqualsNoCase(CBstr(qv::core::LoadStringResource(kRootFolderName)))) {
        return Fail(kCannotRenameRoot, qv::core::LoadStringResource(kCannotRenameRootMessage));
      }
    }
  }
  return CQvBaseTreeField::put_Field(name, value, wrapper, origin);
}
