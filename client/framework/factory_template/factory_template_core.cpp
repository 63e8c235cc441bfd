// The factory template's shared state and members: construction from the
// class's row, binding to the connection, the fields, the subtypes and the
// list request of the class's table.
#include "client/framework/factory_template/factory_template_core.h"

#include <array>
#include <map>
#include <utility>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_link.h"
#include "client/core/values/variant_list.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/idl/entity_subtypes.h"
#include "client/core/link/server_call_text.h"
#include "client/framework/factory_overrides/fetch_request_keys.h"
#include "client/framework/factory_overrides/simple_key_delete.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

// The tables whose list request has a member of its own on the server
// interface, and the member their entities are posted with (null: none of
// its own); the others go through the generic call the row names.
struct DedicatedFetch {
  std::u16string_view function;
  CProjectEntityServer::FetchMember member;
  CProjectEntityServer::FetchMember post = nullptr;
};
// Searched from the top by exact name. A row naming "GetSimpleKeyEntity" matches nothing here, so
// its lists go through the generic call.
constexpr std::array kDedicatedFetches{
    DedicatedFetch{u"GetBugValue", &IQvServerApi::GetBugValue, &IQvServerApi::PostBug},
    DedicatedFetch{u"GetTestValue", &IQvServerApi::GetTestValue, &IQvServerApi::PostTest},
    DedicatedFetch{u"GetReqValue", &IQvServerApi::GetReqValue, &IQvServerApi::PostReq},
    DedicatedFetch{u"GetTestSetValue", &IQvServerApi::GetTestSetValue, &IQvServerApi::PostTestSet},
    DedicatedFetch{u"GetRunValue", &IQvServerApi::GetRunValue, &IQvServerApi::PostRun},
    DedicatedFetch{u"GetStepValue", &IQvServerApi::GetStepValue, &IQvServerApi::PostStep},
    DedicatedFetch{u"GetTSTestValue", &IQvServerApi::GetTSTestValue, &IQvServerApi::PostTSTest},
    DedicatedFetch{u"GetDesStepValue", &IQvServerApi::GetDesStepValue, &IQvServerApi::PostDesStep},
    DedicatedFetch{u"GetHostValue", &IQvServerApi::GetHostValue, &IQvServerApi::PostHost},
    DedicatedFetch{u"GetHostGroupValue", &IQvServerApi::GetHostGroupValue, &IQvServerApi::PostHostGroup},
    DedicatedFetch{u"GetChangeValue", &IQvServerApi::GetChangeValue, &IQvServerApi::PostChange},
    DedicatedFetch{u"GetChangeEntryValue", &IQvServerApi::GetChangeEntryValue, &IQvServerApi::PostChangeEntry},
    DedicatedFetch{u"GetAuditInfo", &IQvServerApi::GetAuditInfo},
    DedicatedFetch{u"GetAuditPropertyInfo", &IQvServerApi::GetAuditPropertyInfo},
    DedicatedFetch{u"GetAttachmentValue", &IQvServerApi::GetAttachmentValue},
    DedicatedFetch{u"GetComponentFolderValue", &IQvServerApi::GetComponentFolderValue, &IQvServerApi::PostComponentFolder},
    DedicatedFetch{u"GetComponentValue", &IQvServerApi::GetComponentValue, &IQvServerApi::PostComponent},
    DedicatedFetch{u"GetComponentParamValue", &IQvServerApi::GetComponentParamValue, &IQvServerApi::PostComponentParam},
    DedicatedFetch{u"GetComponentStepValue", &IQvServerApi::GetComponentStepValue, &IQvServerApi::PostComponentStep},
    DedicatedFetch{u"GetBPStepParamValue", &IQvServerApi::GetBPStepParamValue, &IQvServerApi::PostBPStepParam},
    DedicatedFetch{u"GetBPParamValue", &IQvServerApi::GetBPParamValue, &IQvServerApi::PostBPParam},
    DedicatedFetch{u"GetLinkValue", &IQvServerApi::GetLinkValue, &IQvServerApi::PostLink},
    DedicatedFetch{u"GetTestSetFolderValue", &IQvServerApi::GetTestSetFolderValue, &IQvServerApi::PostTestSetFolder},
};

}  // namespace

// overrides_ stays null for a class without an override row, so each use of it has to test it
// first.
CFactoryTemplateCore::CFactoryTemplateCore(const FactoryClass& row)
    : CBaseFactory(row.typeCode, CBstr(row.table)), row_(row), overrides_(FindOverrideClass(row.name)) {
  // AddItemBody reads an owner id of -1 as no owner, so an owned factory adds no items until it is
  // bound to a real one.
  if (row.family == FactoryFamily::kOwned) SetInitialOwnerKey(CBstr(-1L));
}

const char16_t* CFactoryTemplateCore::GetOwnerIdFieldName() const {
  // The view is handed on as a bare pointer and loses its length, so the row's column must be a
  // whole zero-terminated literal, not a slice of a longer text.
  return row_.ownerIdColumn.empty() ? nullptr : row_.ownerIdColumn.data();
}

CProjectEntityServer::FetchMember CFactoryTemplateCore::FetchCall() const {
  for (const DedicatedFetch& fetch : kDedicatedFetches) {
    if (fetch.function == row_.fetchFunction) return fetch.member;
  }
  return nullptr;
}

// Looked up by the fetch function's name, not a post name. Null has two causes: the row's function
// is not in the table, or its entry has no post member, as with "GetAuditInfo".
CProjectEntityServer::FetchMember CFactoryTemplateCore::PostCall() const {
  for (const DedicatedFetch& fetch : kDedicatedFetches) {
    if (fetch.function == row_.fetchFunction) return fetch.post;
  }
  return nullptr;
}

HRESULT CFactoryTemplateCore::CallGeneric(const CBstr& function, const CFrec& request, CBstr& answer) {
  return CallGenericRecord(*this, function, request, answer);
}

// Adds the owner's keys to a list request; the filter argument is not used. FetchList calls it
// after the table name is set and gives up the fetch if it fails.
HRESULT CFactoryTemplateCore::AddOwnerContext(CFrec& request, const CBstr&) {
  KeyTemplate keys = row_.family == FactoryFamily::kOwned ? KeyTemplate::kOwned : KeyTemplate::kSimpleKey;
  // The override row outranks the family: an owned class whose override says kSimpleKey sends no
  // owner, and a plain class can be made to send one.
  if (overrides_) keys = overrides_->keys;
  if (keys == KeyTemplate::kSimpleKey) return S_OK;
  CBstr owner;
  GetOwnerKeyText(owner);
  AddFetchRequestKeys(keys, owner, GetOwnerTypeCode(), request);
  return S_OK;
}

// A record set through SetFieldType wins over the look-up by table name. The result is null when
// neither gives one, and callers must cope: FetchList falls back to a default size, the subtype
// queries return E_FAIL.
const EntityTypeInfo* CFactoryTemplateCore::ServedType() const {
  if (const EntityTypeInfo* given = FieldType()) return given;
  const IObjectTypeTable* types = ObjectTypeTable();
  return types ? types->FindByTable(TableName()) : nullptr;
}

HRESULT CFactoryTemplateCore::FetchList(FetchListParams& params) {
  const EntityTypeInfo* type = ServedType();
  const CProjectEntityServer::FetchMember member = FetchCall();
  // The keyed classes that fetch by name ask for their type's fetch size,
  // or the FetchRange setting for a type without a record.
  const bool byKey = !member && overrides_ && overrides_->Has(kFetchesByKey);
  // Three sources in order: the by-key range, the type's own chunk size, and, without a type, the
  // value a fresh EntityTypeInfo starts with.
  const LONG limit = byKey ? SimpleKeyFetchRange(type) : type ? type->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize;

  CFrec request;
  std::map<LONG, CBstr> levels;
  // Whether groups were asked for, and their fields in levels, are kept from building the request
  // until the answer is read, so that both sides agree on the grouping.
  const bool grouped = BuildListRequest(params.filter, params.fields, limit, request, levels);
  request.Add(u"TABLE_NAME", TableName());
  HRESULT hr = AddOwnerContext(request, params.filter);
  if (FAILED(hr)) return hr;
  CBstr answer;
  hr =
      member ? CallServer(member, request, answer) : CallGeneric(CBstr(row_.fetchFunction), request, answer);
  if (FAILED(hr)) return hr;
  CFillFieldsParams fill(params, answer);
  // The answer text is local and not used here after ReadListAnswer, so the reader may take it
  // over. AncestorsOf leaves this unset.
  fill.answerToTake = &answer;
  fill.groupingRequested = grouped;
  fill.groupingFields = std::move(levels);
  return ReadListAnswer(fill);
}

HRESULT CFactoryTemplateCore::InitializeFactoryExBody(const VARIANT& link) {
  // The connection hands its link over by address in an empty VARIANT.
  if (link.vt != VT_EMPTY || !link.byref) return E_INVALIDARG;
  // Owner type -1 with key -1, not virtual, binds the factory to the connection alone, without a
  // parent entity. Nothing in the VARIANT tells the pointer's type, so the caller must pass the
  // address of a CRemApiLinkXPtr.
  VARIANT owner;
  VariantInit(&owner);
  owner.vt = VT_I4;
  owner.lVal = -1;
  return InitializeFactory(-1, owner, false, *static_cast<const CRemApiLinkXPtr*>(link.byref));
}

HRESULT CFactoryTemplateCore::InitializeForParent(const EntityTypeInfo* creator, LONG ownerTypeCode,
                                                  VARIANT* ownerKey, bool ownerIsVirtual,
                                                  const CRemApiLinkXPtr& link) {
  // Called by BindNewFactoryTo on the newly made factory, with the creating factory's type record
  // as creator. Only kDescriptor classes use that record here; kNone leaves the answer to the base
  // class.
  switch (row_.parent) {
    case ParentBinding::kNone:
      return CBaseFactory::InitializeForParent(creator, ownerTypeCode, ownerKey, ownerIsVirtual, link);
    case ParentBinding::kDescriptor:
      // A factory of an extension's table learns the table from the
      // creating factory's type record; without one it has none to bind.
      if (!creator) {
        // This refusal empties the caller's key. BindNewFactoryTo clears it once more afterwards,
        // which does nothing to an empty VARIANT.
        if (ownerKey) VariantClear(ownerKey);
        return E_NOTIMPL;
      }
      SetFieldType(creator);
      break;
    case ParentBinding::kOwner:
      break;
  }
  if (!ownerKey) return E_POINTER;
  return InitializeFactory(ownerTypeCode, *ownerKey, ownerIsVirtual, link);
}

HRESULT CFactoryTemplateCore::FieldsBody(IList** fields) {
  const ScopedLock guard(this);
  return Fields(fields);
}

HRESULT CFactoryTemplateCore::SubtypesBody(IList** subtypes) {
  if (!ServedType()) return E_FAIL;
  const ScopedLock guard(this);
  // Loaded on the first call and kept. A failed or null load is not stored, so the next call asks
  // the project again.
  if (!subtypes_) {
    if (!project_) return Fail(1021, u"Not connected to a project.");
    CComPtr<IList> loaded;
    const HRESULT hr = project_->GetSubtypeList(link_, TableName(), &loaded);
    if (FAILED(hr)) return hr;
    if (!loaded) return E_FAIL;
    subtypes_ = loaded;
  }
  // Callers get a reference to the kept list itself, not a copy of it.
  return subtypes_.CopyTo(subtypes);
}

// Looks in the subtype list if SubtypesBody has already loaded it, and otherwise asks the project
// for the one subtype; it does not load the list itself.
HRESULT CFactoryTemplateCore::SubtypeBody(WideArg id, IDispatch** subtype) {
  if (!ServedType()) return E_FAIL;
  // The subtypes are asked with the factory's lock let go: a subtype
  // building its field list holds its own lock while it asks this factory.
  CComPtr<IList> loadedList;
  RefPtr<CProjectData> project;
  CRemApiLinkXPtr link;
  {
    // The copies hold references of their own, so the list and the project stay alive after the
    // lock is released even if another thread replaces the members.
    const ScopedLock guard(this);
    loadedList = subtypes_;
    project = project_;
    link = link_;
  }
  // Tested before the search, so a factory without a project fails with 1021 even when the subtype
  // is in the loaded list.
  if (!project) return Fail(1021, u"Not connected to a project.");
  if (loadedList) {
    LONG count = 0;
    // A failed count, like an item that cannot be read, is not an error here: the search moves on
    // and the project is asked in the end.
    if (SUCCEEDED(loadedList->get_Count(&count))) {
      // Automation lists count from 1: with a count of 3 the items are 1, 2 and 3.
      for (LONG i = 1; i <= count; ++i) {
        VARIANT item;
        VariantInit(&item);
        if (FAILED(loadedList->get_Item(i, &item))) continue;
        CComPtr<IEntitySubtype> loaded;
        if (item.vt == VT_DISPATCH && item.pdispVal &&
            SUCCEEDED(item.pdispVal->QueryInterface(IEntitySubtype::kIid, reinterpret_cast<void**>(&loaded)))) {
          CBstr loadedId;
          const HRESULT read = loaded->get_ID(loadedId.BstrOut());
          // Must follow get_ID and come before View, since the text was written through the raw
          // out pointer.
          loadedId.CommitBstrOut();
          // Ids match without regard to case, so "ab" finds "AB".
          if (SUCCEEDED(read) && qv::text::EqualsNoCase(loadedId.View(), id.View())) {
            // loaded has its own reference, so the subtype outlives the cleared item.
            VariantClear(&item);
            return loaded->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(subtype));
          }
        }
        VariantClear(&item);
      }
    }
  }
  // The answer is not added to subtypes_, so asking again for an id outside the loaded list goes
  // to the project again.
  return project->GetSubtypeInfo(link, TableName(), CBstr(id.View()), subtype);
}
