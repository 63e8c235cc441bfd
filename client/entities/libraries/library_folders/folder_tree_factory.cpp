/*
 * Turns the argument of a tree factory's AddItem into a folder. AddFolder looks through a
 * reference, then chooses by type: null goes to the factory's own AddItemBody, an array of
 * VARIANTs to AddFromArray, and the rest is refused. AddFromArray reads and converts both elements
 * before it makes anything, then names, places and posts the folder in that order. Only after the
 * tree's root has dropped its children is the item handed to the caller.
 */
#include "client/entities/libraries/library_folders/folder_tree_factory.h"
#include "client/framework/factory_template/added_item.h"

#include "platform/automation/safearray.h"

namespace qv::folder_trees {
namespace {

constexpr LONG kEventRefused = 1800;
constexpr LONG kWrongElementCount = 5103;

// Frees a VARIANT on every path.
struct HeldVariant {
  VARIANT value;
  HeldVariant() { VariantInit(&value); }
  ~HeldVariant() { VariantClear(&value); }
  HeldVariant(const HeldVariant&) = delete;
  HeldVariant& operator=(const HeldVariant&) = delete;
};

// Looks through one level of reference. A reference with a null target comes back as it is,
// matches no form in AddFolder and ends in E_INVALIDARG.
const VARIANT& Given(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

// The array of VARIANTs the argument holds, directly or by reference.
SAFEARRAY* VariantArrayOf(const VARIANT& data) {
  // The pointer is borrowed: the array still belongs to the argument and must not be destroyed
  // here.
  if (data.vt == (VT_ARRAY | VT_VARIANT)) return data.parray;
  if (data.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && data.pparray) return *data.pparray;
  return nullptr;
}

// The array form: [parent id, name].
HRESULT AddFromArray(CFactoryTemplateCore& factory, const FolderTree& tree, NameFolderFn nameFolder,
                     const VARIANT& data, IDispatch** item) {
  const CRemApiLinkXPtr link = factory.Link();
  // The handlers are asked before the array is looked at, so a refusal (1800) wins over a wrong
  // element count (5103).
  if (link.NotifyAddingItem(factory.TableName(), data) == VARIANT_FALSE) {
    return factory.Fail(kEventRefused, u"This method is disabled by event handler.");
  }
  SAFEARRAY* array = VariantArrayOf(data);
  LONG lower = 0;
  LONG upper = 0;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = SafeArrayGetUBound(array, 1, &upper))) return hr;
  // Counts by the bounds, whatever the lower one is: 0..1 and 1..2 both pass, while 0..2 or an
  // empty 0..-1 is refused.
  if (upper != lower + 1) return factory.Fail(kWrongElementCount, u"Wrong number of array elements.");
  HeldVariant parentElement;
  HeldVariant nameElement;
  LONG index = lower;
  // SafeArrayGetElement copies the element, so the copy is ours to free, which HeldVariant does.
  if (FAILED(hr = SafeArrayGetElement(array, &index, &parentElement.value))) return hr;
  index = lower + 1;
  if (FAILED(hr = SafeArrayGetElement(array, &index, &nameElement.value))) return hr;
  HeldVariant parent;
  if (FAILED(hr = VariantChangeType(&parent.value, &parentElement.value, 0, VT_I4))) return hr;
  HeldVariant name;
  if (FAILED(hr = VariantChangeType(&name.value, &nameElement.value, 0, VT_BSTR))) return hr;

  return HandOutAddedItem(link, factory.TableName(), item, [&](IDispatch** made) {
    HRESULT posted = NewUnpostedItem(factory, made);
    if (FAILED(posted)) return posted;
    CComPtr<IBaseField> folder;
    if (FAILED(posted = nameFolder(*made, name.value.bstrVal, &folder))) return posted;
    BSTR column = SysAllocString(tree.parentColumn);
    posted = folder->put_Field(column, parent.value);
    SysFreeString(column);
    if (FAILED(posted)) return posted;
    return folder->Post();
  });
}

}  // namespace

HRESULT AddFolder(CFactoryTemplateCore& factory, const FolderTree& tree, NameFolderFn nameFolder, const VARIANT& data,
                  IDispatch** item) {
  const VARIANT& given = Given(data);
  CComPtr<IDispatch> made;
  HRESULT hr = S_OK;
  if (given.vt == VT_NULL) {
    hr = factory.AddItemBody(given, &made);
  } else if (VariantArrayOf(given)) {
    hr = AddFromArray(factory, tree, nameFolder, given, &made);
  } else {
    // Nothing else names a folder to make: refused rather than answered
    // with success and no item.
    return E_INVALIDARG;
  }
  if (FAILED(hr)) return hr;
  // Until this succeeds the item is held by made alone, so a failure releases it and leaves the
  // caller's slot untouched.
  if (FAILED(hr = tree.clearRoot(factory.Link()))) return hr;
  *item = made.Detach();
  return S_OK;
}

}  // namespace qv::folder_trees
