#include "client/entities/libraries/library_folders/folder_tree_factory.h"

#include "platform/automation/safearray.h"

namespace qv::folder_trees {
namespace {

constexpr LONG kEventRefused = 1800;
constexpr LONG kWrongElementCount = 5103;

}  // namespace

const VARIANT& GivenArgument(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

SAFEARRAY* VariantArrayOf(const VARIANT& data) {
  if (data.vt == (VT_ARRAY | VT_VARIANT)) return data.parray;
  if (data.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && data.pparray) return *data.pparray;
  return nullptr;
}

HRESULT ReadParentAndName(CFactoryTemplateCore& factory, SAFEARRAY* array, HeldVariant& parent, HeldVariant& name) {
  LONG lower = 0;
  LONG upper = 0;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = SafeArrayGetUBound(array, 1, &upper))) return hr;
  if (upper != lower + 1) return factory.Fail(kWrongElementCount, u"Wrong number of array elements.");
  HeldVariant parentElement;
  HeldVariant nameElement;
  LONG index = lower;
  if (FAILED(hr = SafeArrayGetElement(array, &index, &parentElement.value))) return hr;
  index = lower + 1;
  if (FAILED(hr = SafeArrayGetElement(array, &index, &nameElement.value))) return hr;
  if (FAILED(hr = VariantChangeType(&parent.value, &parentElement.value, 0, VT_I4))) return hr;
  return VariantChangeType(&name.value, &nameElement.value, 0, VT_BSTR);
}

HRESULT AskToAddFolder(CFactoryTemplateCore& factory, const VARIANT& data) {
  if (factory.Link().NotifyAddingItem(factory.TableName(), data) == VARIANT_FALSE) {
    return factory.Fail(kEventRefused, u"This method is disabled by event handler.");
  }
  return S_OK;
}

void TellFolderAdded(CFactoryTemplateCore& factory, IDispatch* folder) {
  VARIANT added;
  VariantInit(&added);
  added.vt = VT_DISPATCH;
  added.pdispVal = folder;  // borrowed for the event
  factory.Link().NotifyAddItem(factory.TableName(), added);
}

}  // namespace qv::folder_trees
