/*
 * Finds a subtype by ID, trying the factory's loaded list before asking the project. The list scan
 * reports success only through its out pointer, which the caller must have set to null.
 */
#include "client/framework/template_support/subtype_lookup.h"

#include "client/idl/entity_subtypes.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

void FindCachedSubtype(IList* subtypes, const CBstr& id, IDispatch** subtype) {
  if (!subtypes || !subtype) return;
  LONG count = 0;
  if (FAILED(subtypes->get_Count(&count))) return;
  // The list counts from 1, so a count of 3 reads items 1, 2 and 3.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(subtypes->get_Item(i, &item))) continue;
    CComPtr<IEntitySubtype> candidate;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IEntitySubtype::kIid, reinterpret_cast<void**>(&candidate));
    }
    // candidate holds its own reference by now, so clearing the item does not lose the object.
    VariantClear(&item);
    if (!candidate) continue;
    BSTR candidateId = nullptr;
    const HRESULT read = candidate->get_ID(&candidateId);
    const CBstr text(candidateId, false);
    if (SUCCEEDED(read) && qv::text::EqualsNoCase(text.View(), id.View())) {
      candidate->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(subtype));
      return;
    }
  }
}

HRESULT FactoryGetSubtype(CBaseFactory& factory, IList* loadedSubtypes, BSTR subtypeId, IDispatch** ppVal) {
  if (!ppVal) return E_POINTER;
  *ppVal = nullptr;
  const CRemApiLinkXPtr link = factory.Link();
  const RefPtr<CProjectData> project = factory.Project();
  if (!link.Context() || !project) return E_FAIL;
  const CBstr id(subtypeId, true);
  FindCachedSubtype(loadedSubtypes, id, ppVal);
  // Still null means no match, or a match that gave no IDispatch; both go on to the project.
  if (*ppVal) return S_OK;
  return project->GetSubtypeInfo(link, factory.TableName(), id, ppVal);
}
