/*
 * Serves component folders as a keyed factory: lists, adds and removes them through the simple-key
 * server requests, and finds them by fixed id, by path or by parent. The owner folder's id is set
 * in InitializeFactory; it then goes into the list and removal requests through AddOwnerContext
 * and becomes the parent of new folders. AddItem hands null data to the shared AddItemBody and
 * posts a named folder at once. Path lookups cross from folder to folder through the sub-folder
 * factory of each, not through this factory's own list.
 */
#include "client/entities/business_components/component_folders/component_folder_factory.h"

#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/business_components/components/component_factory.h"
#include "client/entities/business_components/components/component_name_rule.h"
#include "client/framework/factory/list_params.h"
#include "client/framework/factory_overrides/fetch_request_keys.h"
#include "client/framework/factory_mail/factory_clipboard.h"
#include "client/framework/filters/condition_text.h"
#include "client/idl/filter.h"

namespace {

// Fixed folder ids: FolderOfId fetches them for get_Root, get_Templates and get_Obsolete, and
// FolderByPath starts its walk from one of them.
constexpr LONG kRootFolder = 1;
constexpr LONG kTemplatesFolder = 2;
constexpr LONG kObsoleteFolder = 3;
constexpr LONG kNodeNotFound = 1023;
constexpr LONG kEventRefused = 1800;
constexpr UINT kEventRefusedMessage = 429;
constexpr LONG kWrongArrayLength = 5103;
constexpr UINT kWrongArrayLengthMessage = 228;
constexpr LONG kNotCreated = 1421;
constexpr UINT kNotCreatedMessage = 218;

// Looks through one level of reference, as when a script passes a variable. The result refers to
// the caller's variant, so it must not outlive it. A reference with a null pointer comes back as
// it is.
const VARIANT& Given(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

HRESULT NodeNotFound(const OLECHAR* text) {
  return Global::MakeQvError(kNodeNotFound, text, EntityClasses::ComponentFolder.clsid, IComponentFolderFactory::kIid);
}

}  // namespace

CComponentFolderFactory::CComponentFolderFactory(const FactoryClass& row) : Keyed(row) {
  this->RegisterDualFace(static_cast<IDispatchImpl<IContainsSupportAssetRelations>*>(this));
  this->RegisterDualFace(static_cast<IDispatchImpl<ISupportHierarchicalFilter>*>(this));
}

// Answers the two faces this class adds and leaves the others to Keyed. The inner cast picks the
// IDispatchImpl base that carries the face, the same base the constructor registers.
IUnknown* CComponentFolderFactory::OwnFaceFor(REFIID iid) {
  if (iid == IContainsSupportAssetRelations::kIid) {
    return static_cast<IContainsSupportAssetRelations*>(static_cast<IDispatchImpl<IContainsSupportAssetRelations>*>(this));
  }
  if (iid == ISupportHierarchicalFilter::kIid) {
    return static_cast<ISupportHierarchicalFilter*>(static_cast<IDispatchImpl<ISupportHierarchicalFilter>*>(this));
  }
  return Keyed::OwnFaceFor(iid);
}

// Names the two added faces again, plus the factory's own. Automation callers ignore the error
// details of a face that is not confirmed here, so a new face belongs here as well as in
// OwnFaceFor.
HRESULT CComponentFolderFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IComponentFolderFactory::kIid || riid == IContainsSupportAssetRelations::kIid ||
      riid == ISupportHierarchicalFilter::kIid) {
    return S_OK;
  }
  return Keyed::InterfaceSupportsErrorInfo(riid);
}

HRESULT CComponentFolderFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                                   const CRemApiLinkXPtr& link) {
  {
    // The block ends the lock before Keyed::InitializeFactory is called, and the owner id is
    // already set when that call runs.
    const ScopedLock guard(this);
    ownerFolder_.Set(ComponentOwnerIdOfKey(ownerKey));
  }
  return Keyed::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
}

LONG CComponentFolderFactory::OwnerFolderId() { return ownerFolder_.Get(); }

HRESULT CComponentFolderFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  // Shared by the list and removal requests, so both name the same owner. The text argument is not
  // looked at.
  ownerFolder_.AddTo(request);
  return S_OK;
}

HRESULT CComponentFolderFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key,
                                                 const CRemApiLinkXPtr& link) {
  const HRESULT hr = Keyed::InitItemSubtype(item, key, link);
  // A null key marks a new folder. One fetched by its key has a parent already, which the owner's
  // id must not overwrite.
  if (FAILED(hr) || key.vt != VT_NULL) return hr;
  auto* folder = dynamic_cast<CQvBaseComponentFolder*>(&item);
  if (!folder) return E_NOINTERFACE;
  return folder->InitNewFolder(OwnerFolderId());
}

HRESULT CComponentFolderFactory::FetchList(FetchListParams& params) {
  return Sourced(u"FillItemList::" + params.filter.Str(), [&]() -> HRESULT {
    CFrec request;
    // BuildListRequest fills levels along with the request. They are held until the answer is
    // there, then moved into fill, where ReadListAnswer gets them together with the grouped flag.
    std::map<LONG, CBstr> levels;
    const bool grouped = BuildListRequest(params.filter, params.fields, SimpleKeyFetchRange(ServedType()), request,
                                          levels);
    request.Add(u"TABLE_NAME", TableName());
    HRESULT hr = AddOwnerContext(request, params.filter);
    if (FAILED(hr)) return hr;
    CBstr answer;
    if (FAILED(hr = CallGeneric(CBstr(u"GetSimpleKeyEntity"), request, answer))) return hr;
    CFillFieldsParams fill(params, answer);
    fill.groupingRequested = grouped;
    fill.groupingFields = std::move(levels);
    return ReadListAnswer(fill);
  });
}

// Sends the deletion itself, in spite of its name. request works both ways: its content on entry
// is dropped, and on success it holds the server's parsed answer for the caller. A failed call
// returns before the caches are cleared.
HRESULT CComponentFolderFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  return Sourced(u"ExecuteDeleteItem::" + ids.Str(), [&]() -> HRESULT {
    request = CFrec();
    request.Add(u"TABLE_NAME", TableName());
    AddOwnerContext(request, CBstr());
    request.Add(u"IDS", ids);
    CBstr answerText;
    const HRESULT hr = CallGeneric(CBstr(u"DeleteSimpleKeyEntity"), request, answerText);
    if (FAILED(hr)) return hr;
    // A fresh record, so that no field of the request just sent remains among those of the answer.
    request = CFrec();
    request.SetText(answerText);
    request.ReadRecord();
    // A removed folder takes its sub-folders with it: every list and
    // fetched row of the table may name one of them.
    if (Project()) Project()->ClearCaches(Link().LinkId(), TableName(), 2 | 4);
    return S_OK;
  });
}

// The pointer check here also serves get_Root, get_Templates and get_Obsolete, which make none of
// their own.
HRESULT CComponentFolderFactory::FolderOfId(LONG id, IDispatch** folder) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  return ItemBody(key, folder);
}

HRESULT CComponentFolderFactory::get_Root(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Root", this);
  return FolderOfId(kRootFolder, pVal);
}

HRESULT CComponentFolderFactory::get_Templates(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Templates", this);
  return FolderOfId(kTemplatesFolder, pVal);
}

HRESULT CComponentFolderFactory::get_Obsolete(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Obsolete", this);
  return FolderOfId(kObsoleteFolder, pVal);
}

HRESULT CComponentFolderFactory::get_UnattachedComponents(IList** pVal) {
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}

HRESULT CComponentFolderFactory::FolderPath(LONG FolderId, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("FolderPath", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Sourced(u"FolderPath::" + CBstr(FolderId).Str(), [&]() -> HRESULT {
    CComPtr<IDispatch> item;
    HRESULT hr = FolderOfId(FolderId, &item);
    if (FAILED(hr)) return hr;
    CComPtr<IComponentFolder> folder;
    if (!item || FAILED(hr = item->QueryInterface(IComponentFolder::kIid, reinterpret_cast<void**>(&folder)))) {
      return FAILED(hr) ? hr : E_FAIL;
    }
    // The path comes from the folder object, whose entity climbs its parents; this factory's owner
    // folder plays no part in it.
    return folder->get_Path(pVal);
  });
}

HRESULT CComponentFolderFactory::FolderByPath(BSTR Path, IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("FolderByPath", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Sourced(u"FolderByPath::" + CBstr(Path).Str(), [&]() -> HRESULT {
    std::vector<CBstr> pieces;
    CBstr(Path).SplitByChar(u'\\', pieces);
    // A separator at the end names no further folder.
    if (!pieces.empty() && pieces.back().IsEmpty()) pieces.pop_back();
    if (pieces.empty()) return NodeNotFound(u"Node not found. < [ERR_SEP] > Invalid node path has been specified.");
    LONG start = kRootFolder;
    const CBstr& first = pieces.front();
    // The first piece is compared without regard to case, and folder 2 has two names.
    // Templates\Area is cut to one piece, so the loop does not run and the answer is folder 2
    // itself.
    if (first.EqualsNoCase(CBstr(u"Resources")) || first.EqualsNoCase(CBstr(u"Templates"))) {
      // The templates folder holds application areas, not sub-folders.
      pieces.resize(1);
      start = kTemplatesFolder;
    } else if (first.EqualsNoCase(CBstr(u"Obsolete"))) {
      start = kObsoleteFolder;
    } else if (!first.EqualsNoCase(CBstr(u"Components"))) {
      return NodeNotFound(u"Node not found.");
    }
    // The walk goes through the factories of the folders on the path and
    // reads nothing of this one: it holds no lock of this factory, whose
    // rank a sub-folder factory's list shares.
    CComPtr<IDispatch> current;
    HRESULT hr = FolderOfId(start, &current);
    if (FAILED(hr)) return hr;
    // Starts at 1 since piece 0 has chosen the start folder. current is the folder reached so far;
    // a path of one piece hands out the start folder.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      CComPtr<IComponentFolder> folder;
      if (!current || FAILED(hr = current->QueryInterface(IComponentFolder::kIid, reinterpret_cast<void**>(&folder)))) {
        return FAILED(hr) ? hr : E_FAIL;
      }
      CComPtr<IDispatch> made;
      // The factory comes from the folder reached so far, so the name is looked for under that
      // folder and not in the whole tree.
      if (FAILED(hr = folder->get_ComponentFolderFactory(&made))) return hr;
      CComPtr<IBaseFactory> children;
      if (!made || FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&children)))) {
        return FAILED(hr) ? hr : E_FAIL;
      }
      CComPtr<IDispatch> filterObject;
      if (FAILED(hr = children->get_Filter(&filterObject))) return hr;
      CComPtr<IQvFilter> filter;
      if (!filterObject ||
          FAILED(hr = filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) {
        return FAILED(hr) ? hr : E_FAIL;
      }
      // The name is always a value of the condition: a piece holding a
      // quote, a blank or an operator is quoted with its quotes escaped.
      const std::u16string piece(pieces[i].View());
      std::u16string value = qv::filters::QuoteFilterValue(piece);
      // If QuoteFilterValue gives back Login unchanged, it is sent as 'Login'; a value it did
      // change is not wrapped a second time.
      if (value == piece) value = u"'" + piece + u"'";
      const qv::core::InText column(CBstr(u"FC_NAME"));
      // Later pieces match without regard to case, just as the first one was compared above.
      if (FAILED(hr = filter->put_CaseSensitive(column, VARIANT_FALSE))) return hr;
      const qv::core::InText condition{CBstr(value)};
      if (FAILED(hr = filter->put_Filter(column, condition))) return hr;
      CComPtr<IList> list;
      if (FAILED(hr = filter->NewList(&list))) return hr;
      LONG count = 0;
      if (!list || FAILED(hr = list->get_Count(&count))) return FAILED(hr) ? hr : E_FAIL;
      // No match and several matches end alike: with two folders found, the walk does not choose
      // between them.
      if (count != 1) return NodeNotFound(u"Node not found.");
      VARIANT entry;
      VariantInit(&entry);
      if (FAILED(hr = list->get_Item(1, &entry))) return hr;
      // Let go before the entry is read, so that an entry without an object ends as not found
      // instead of leaving the parent folder in current.
      current.Release();
      if (entry.vt == VT_DISPATCH && entry.pdispVal) {
        current = entry.pdispVal;
      }
      VariantClear(&entry);
      if (!current) return NodeNotFound(u"Node not found.");
    }
    *pVal = current.Detach();
    return S_OK;
  });
}

HRESULT CComponentFolderFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  return Sourced(u"AddItem", [&]() -> HRESULT {
    const VARIANT& given = Given(ItemData);
    // Empty data is refused, while null data is a request of its own: it goes to AddItemBody.
    // Other data is taken by AddNamed as the name to post.
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    CComPtr<IDispatch> made;
    const HRESULT hr = given.vt == VT_NULL ? AddItemBody(given, &made) : AddNamed(given, made);
    if (FAILED(hr)) return hr;
    *pItem = made.Detach();
    return S_OK;
  });
}

HRESULT CComponentFolderFactory::CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("CopyToClipBoard", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    // The common record, read under the factory's lock, gives where the
    // copy comes from; the folders' record puts the path after the ids.
    // The login session's key stays out of it as it does of the common
    // one: the text lies on a clipboard every program can read.
    CFrec read;
    const HRESULT hr = ReadCommonCopyRecord(*this, CBstr(IDSFilter), mode, read);
    if (FAILED(hr)) return hr;
    CFrec record;
    record.Add(u"TYPE", read.Get(u"TYPE"));
    record.Add(u"IDS", read.Get(u"IDS"));
    record.Add(u"FILTER", CBstr(Path));
    // Just these fields are carried over. A field added to the common record stays off the
    // clipboard until it is named here.
    for (const char16_t* name : {u"DB", u"USER", u"SERV", u"DOM1", u"SRC_LS_ID", u"SRC_PS_ID"}) {
      record.Add(name, read.Get(name));
    }
    HandOutCopyRecord(TableName(), record, pVal);
    return hr;
  });
}

HRESULT CComponentFolderFactory::AddNamed(const VARIANT& data, CComPtr<IDispatch>& item) {
  const GUID source = EntityClasses::ComponentFolder.clsid;
  // The list cache is dropped before the checks, so it is invalid even after an add that is
  // refused or fails later.
  HRESULT hr = InvalidateListCache();
  if (FAILED(hr)) return hr;
  const CRemApiLinkXPtr link = Link();
  // The event carries the data as given, before it is checked or trimmed. VARIANT_FALSE in answer
  // stops the add with 1800 before the server is asked.
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Global::MakeQvError(kEventRefused, kEventRefusedMessage, source, IID_IBaseFactory);
  }
  // 0x000C is VT_VARIANT: an array of variants (0x200C) is refused with 5103. An array of strings
  // (0x2008) has just one of the two bits and goes on to the conversion below.
  if ((data.vt & VT_ARRAY) && (data.vt & 0x000C) == 0x000C) {
    return Global::MakeQvError(kWrongArrayLength, kWrongArrayLengthMessage, source, IID_IBaseFactory);
  }
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, &data, 0, VT_BSTR))) return E_INVALIDARG;
  const CBstr trimmed = TrimmedComponentText(CBstr(text));
  VariantClear(&text);
  // The trimmed name is both checked and posted. This differs from
  // CQvBaseComponentFolder::put_Field, which stores the name as given.
  if (FAILED(hr = CheckComponentFolderName(trimmed))) return hr;
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  // OWNER_ID is the parent, the same name under which the folder entity sends its FC_FATHER_ID on
  // a create.
  request.AddLong(u"OWNER_ID", OwnerFolderId());
  request.Add(u"FC_NAME", trimmed);
  request.Add(u"NEW_VALUES", u"");
  CBstr answerText;
  if (FAILED(hr = CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, answerText))) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  const LONG id = answer.GetLong(u"ID");
  // An id of 0 or -1 counts as a failed add even though the call itself succeeded.
  if (id == 0 || id == -1) return Global::MakeQvError(kNotCreated, kNotCreatedMessage, source, IID_IBaseFactory);
  return HandOutAdded(id, link, item);
}

// Builds a filter of this factory with up to two conditions: the parent's id and, if the caller's
// filter has text, a cross filter on components. A null Filter, or one with empty text, gives the
// parent's folders whatever components they hold.
HRESULT CComponentFolderFactory::GetFilteredChildren(LONG FatherID, IDispatch* Filter, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetFilteredChildren", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    HRESULT hr = S_OK;
    CBstr componentsText;
    if (Filter) {
      CComPtr<IQvFilter2> given;
      if (FAILED(hr = Filter->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&given)))) return hr;
      BSTR read = nullptr;
      if (FAILED(hr = given->get__Text(&read))) return hr;
      // read belongs to this function: its text is taken into componentsText, then the string is
      // freed.
      componentsText = CBstr(read);
      SysFreeString(read);
    }
    CComPtr<IDispatch> made;
    if (FAILED(hr = NewFilter(&made))) return hr;
    CComPtr<IHierarchyFilter> filter;
    if (!made || FAILED(hr = made->QueryInterface(IHierarchyFilter::kIid, reinterpret_cast<void**>(&filter)))) {
      return FAILED(hr) ? hr : E_FAIL;
    }
    if (FAILED(hr = filter->put_KeepHierarchical(VARIANT_TRUE))) return hr;
    // Only folders that hold components the given filter selects.
    if (!componentsText.IsEmpty()) {
      const qv::core::InText cross(CBstr(u"COMPONENT_FOLD-COMPONENT"));
      const qv::core::InText text(componentsText);
      if (FAILED(hr = filter->SetXFilter(cross, VARIANT_TRUE, text))) return hr;
    }
    const qv::core::InText column{CBstr(u"FC_FATHER_ID")};
    const qv::core::InText father{CBstr(FatherID)};
    if (FAILED(hr = filter->put_Filter(column, father))) return hr;
    return filter->NewList(pList);
  });
}

HRESULT CComponentFolderFactory::get_ContainsUsedBy(VARIANT ItemKey, VARIANT_BOOL* pVal) {
  return assets_.get_ContainsUsedBy(Link(), ItemKey, AutomationFace(), pVal);
}

// The name is the one CQvBaseComponentFolder::GetFolderFactory passes for its sub-folders, so a
// rename has to cover that call, this one and the removal below.
void RegisterComponentFolderFactory() { InstallKeyedFactory<CComponentFolderFactory>(u"CComponentFolderFactory"); }

void UnregisterComponentFolderFactory() { RemoveKeyedFactory(u"CComponentFolderFactory"); }
