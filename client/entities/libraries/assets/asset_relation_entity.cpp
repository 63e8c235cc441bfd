/*
 * Adds to the general entity the rules of a relation between two assets. Puts are checked against
 * the owner before the base class stores them, and the posting steps run the base class first,
 * then bring in the application areas if there are any. The broken flag is read from a field,
 * while the details of a deleted asset are fetched through two factories, the filter of one
 * feeding the filter of the other.
 */
#include "client/entities/libraries/assets/asset_relation_entity.h"
#include "client/entities/libraries/assets/factory_filter.h"

#include "client/framework/factory/application_area_assets.h"
#include "client/idl/factory_base.h"
#include "client/idl/filter.h"
#include "client/idl/zeph.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

namespace {

using qv::assets::FilterOf;

constexpr char16_t kRelatedId[] = u"ASR_RELATED_ID";
constexpr char16_t kRelatedType[] = u"ASR_RELATED_TYPE";

}  // namespace

HRESULT CBaseAssetRelation::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                      PutOrigin origin) {
  // Id and type arrive in separate puts, so the new half is joined with the stored other half and
  // the pair is compared with the owner. With owner 7 of type "T" and related type "t" stored,
  // putting id 7 fails; with id 7 stored, putting type "T" fails. Either order of puts is covered.
  // Ids compare as text, types without regard to case.
  const bool settingId = qv::text::EqualsNoCase(name.View(), kRelatedId);
  const bool settingType = qv::text::EqualsNoCase(name.View(), kRelatedType);
  if (settingId || settingType) {
    // These are the values for an owner that is not known. An empty owner type turns the check
    // off, so such a relation is not mistaken for one with itself.
    LONG ownerId = -1;
    CBstr ownerType;
    OwnerOf(ownerId, ownerType);
    const CBstr newText(CBstr::FromVariant(value));
    bool self = false;
    if (settingId) {
      CBstr relatedType;
      GetFieldString(CBstr(kRelatedType), relatedType);
      self = !ownerType.IsEmpty() && newText.View() == CBstr(ownerId).View() &&
             qv::text::EqualsNoCase(relatedType.View(), ownerType.View());
    } else {
      CBstr relatedId;
      GetFieldString(CBstr(kRelatedId), relatedId);
      self = !ownerType.IsEmpty() && qv::text::EqualsNoCase(newText.View(), ownerType.View()) &&
             relatedId.View() == CBstr(ownerId).View();
    }
    if (self) return Fail(kSelfRelation, u"You cannot create a relation between an entity and itself.");
  }
  return CBaseERIField::put_Field(name, value, wrapper, origin);
}

HRESULT CBaseAssetRelation::PreparePostUnlocked() {
  HRESULT hr = CBaseERIField::PreparePostUnlocked();
  const std::shared_ptr<IApplicationAreaAssets> areas = ApplicationAreaAssets();
  // The areas are prepared only after the base class succeeds; without areas its result stands as
  // it is.
  if (FAILED(hr) || !areas) return hr;
  return areas->Prepare(Link());
}

HRESULT CBaseAssetRelation::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  HRESULT hr = CBaseERIField::BuildPostRecordLocked(inRecord, record);
  const std::shared_ptr<IApplicationAreaAssets> areas = ApplicationAreaAssets();
  // S_FALSE is a success code, so FAILED alone would let it through; it too returns here, with the
  // record as the base class left it.
  if (FAILED(hr) || hr == S_FALSE || !areas) return hr;
  CFrec post(record);
  // Text that does not read as a record is passed on unconverted, with the base class's result.
  if (post.ReadRecord() != 1) return hr;
  areas->ConvertRelationRecord(Link(), post);
  record = post.WriteText();
  return hr;
}

HRESULT CBaseAssetRelation::OnPostedUnlocked(HRESULT result) {
  const std::shared_ptr<IApplicationAreaAssets> areas = ApplicationAreaAssets();
  // The areas hear only of posts that succeeded. From here on the post's own result is returned
  // unless reading a column or telling the areas fails, in which case that failure replaces it.
  if (FAILED(result) || !areas) return result;
  CBstr values[4];
  const char16_t* const columns[] = {u"ASR_OWNER_ID", u"ASR_OWNER_TYPE", kRelatedId, kRelatedType};
  for (int i = 0; i < 4; ++i) {
    const HRESULT hr = GetFieldString(CBstr(columns[i]), values[i]);
    if (FAILED(hr)) return hr;
  }
  const HRESULT told = areas->OnAssetRelationPosted(Link(), values[0], values[1], values[2], values[3]);
  return FAILED(told) ? told : result;
}

HRESULT CBaseAssetRelation::IsBroken(VARIANT_BOOL* broken) {
  if (!broken) return E_POINTER;
  *broken = VARIANT_FALSE;
  CBstr text;
  const HRESULT hr = GetFieldString(CBstr(u"ASR_IS_BROKEN"), text);
  if (FAILED(hr)) return hr;
  // The server writes exactly "Y"; anything else is whole.
  if (text.View() == u"Y") *broken = VARIANT_TRUE;
  return S_OK;
}

// Works in two stages: a filter on this relation's id is turned into text, and that text becomes
// the cross condition on the deleted-asset records. The list this brings must hold exactly one
// object.
HRESULT CBaseAssetRelation::DeletedAssetInfo(IDispatch** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  VARIANT id;
  VariantInit(&id);
  HRESULT hr = get_ID(&id);
  // The text is taken before the variant is cleared, and the result is tested only after that, so
  // the variant is cleared on failure too.
  const CBstr idText(CBstr::FromVariant(id));
  VariantClear(&id);
  if (FAILED(hr)) return hr;
  CRemApiLinkXPtr link = Link();
  CComPtr<IDispatch> relations;
  if (FAILED(hr = link.GetAssetRelationFactory(&relations))) return hr;
  CComPtr<IQvFilter2> relationFilter;
  if (FAILED(hr = FilterOf(relations.get(), relationFilter))) return hr;
  BSTR column = SysAllocString(u"ASR_ID");
  BSTR value = SysAllocString(idText.Str().c_str());
  hr = relationFilter->put_Filter(column, value);
  // Both strings are freed before the result is looked at, so the early return leaks neither.
  SysFreeString(column);
  SysFreeString(value);
  if (FAILED(hr)) return hr;
  BSTR relationText = nullptr;
  if (FAILED(hr = relationFilter->get_Text(&relationText))) return hr;
  const CBstr relationCondition(relationText, false);

  CComPtr<IDispatch> deleted;
  if (FAILED(hr = link.GetDeletedAssetInfoFactory(&deleted))) return hr;
  CComPtr<IQvFilter2> deletedFilter;
  if (FAILED(hr = FilterOf(deleted.get(), deletedFilter))) return hr;
  BSTR cross = SysAllocString(u"DELETED_ASSETS_INFO-ASSET_RELATION");
  BSTR condition = SysAllocString(relationCondition.Str().c_str());
  hr = deletedFilter->put_XFilter(cross, condition);
  SysFreeString(cross);
  SysFreeString(condition);
  if (FAILED(hr)) return hr;
  CComPtr<IList> list;
  if (FAILED(hr = deletedFilter->NewList(&list))) return hr;
  LONG count = 0;
  // A call that succeeds but gives no list has no error code of its own, so E_FAIL is returned for
  // it.
  if (!list || FAILED(hr = list->get_Count(&count))) return FAILED(hr) ? hr : E_FAIL;
  if (count != 1) return E_FAIL;
  VARIANT item;
  VariantInit(&item);
  // List items count from 1, so this is the single item the count has just confirmed.
  if (FAILED(hr = list->get_Item(1, &item))) return hr;
  // The caller gets a reference of its own, because VariantClear below releases the one the
  // variant holds.
  if (item.vt == VT_DISPATCH && item.pdispVal) {
    *info = item.pdispVal;
    (*info)->AddRef();
  } else {
    hr = E_FAIL;
  }
  VariantClear(&item);
  return hr;
}
