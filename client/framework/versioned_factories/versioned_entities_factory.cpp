/*
 * Turns list-wide version control operations into generic server calls. SendForList joins the
 * entities' ids with BuildObjectKeyList, adds the table name and the optional fields, passes the
 * request to Send and stores the answered fields in the factory. The count of checked-out entities
 * takes a shorter way: it sends the table and the owner's id and reads one number from the answer.
 */
#include "client/framework/versioned_factories/versioned_entities_factory.h"

#include <string>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/server_link.h"
#include "client/idl/entity_base.h"
#include "client/idl/entity_shared_faces.h"
#include "client/idl/versions.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

// The result is emptied first and filled only at the end, so a failure part way leaves no partial
// list behind. Three entities with the ids 12, none and 15 give "12,15"; an empty list gives S_OK
// with an empty text.
HRESULT BuildObjectKeyList(IList* list, CBstr& keys) {
  keys = CBstr();
  if (!list) return E_POINTER;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  std::u16string joined;
  // Automation lists count from 1, so the last index equals the count.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = list->get_Item(i, &item))) return hr;
    CComPtr<IBaseField> entity;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    } else if (item.vt == VT_UNKNOWN && item.punkVal) {
      item.punkVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    }
    // The interface pointer holds a reference of its own, so the item can be cleared before the
    // entity is used.
    VariantClear(&item);
    if (!entity) return E_NOINTERFACE;
    VARIANT id;
    VariantInit(&id);
    hr = entity->get_ID(&id);
    // An entity without an id yet (empty) has no place in the list.
    const std::u16string text = SUCCEEDED(hr) ? CBstr::FromVariant(id) : std::u16string();
    if (!text.empty()) {
      if (!joined.empty()) joined += u',';
      joined += text;
    }
    // Cleared before the result is tested, so a failed read of the id leaks nothing.
    VariantClear(&id);
    if (FAILED(hr)) return hr;
  }
  keys = CBstr(std::move(joined));
  return S_OK;
}

LONG NonCurrentVersionOf(IUnknown* entity) {
  // Every entity class that keeps versions answers its versioned face.
  CComPtr<IVersionedEntity> versioned;
  if (!entity || FAILED(entity->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&versioned))) ||
      !versioned) {
    return -1;
  }
  CComPtr<IDispatch> data;
  CComPtr<IVersionData> version;
  if (SUCCEEDED(versioned->get_VersionData(&data)) && data) {
    data->QueryInterface(IVersionData::kIid, reinterpret_cast<void**>(&version));
  }
  // An entity whose version data cannot be had is treated like one at its current version.
  if (!version) return -1;
  VARIANT_BOOL current = VARIANT_FALSE;
  version->get_IsCurrent(&current);
  if (current == VARIANT_TRUE) return -1;
  LONG number = -1;
  version->get_VersionNumber(&number);
  return number;
}

// The type registry's name for the factory's type code comes first; the factory's own table name
// serves when there is no registry or it does not know the code.
CBstr CVersionedEntitiesFactory::TableName() const {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByNumber(factory_.TypeCode()) : nullptr;
  return type ? type->tableName : factory_.TableName();
}

HRESULT CVersionedEntitiesFactory::Send(const char16_t* operation, const CFrec& request, CBstr& answer) {
  const CRemApiLinkXPtr link = factory_.Link();
  // Failure codes are turned into exceptions inside the lambda, so that a refused call and a link
  // that throws leave by the same way and FailOnThrow makes the result of both.
  return factory_.FailOnThrow([&] {
    // The guarded access: a link without an open project throws here.
    IQvServerApi* server = link.operator->();
    const qv::core::InText name{CBstr(operation)};
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(server->GenericFRecCall(name, sent, received.Out()));
    received.MoveTo(answer);
    return S_OK;
  });
}

HRESULT CVersionedEntitiesFactory::get_CheckedOutEntitiesCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  CBstr owner;
  factory_.GetOwnerKeyText(owner);
  const LONG parent = CExtensibleID::GetIdFromText(owner);
  // An owner text that yields -1 names no parent, and the request then goes without PARENT_ID.
  if (parent != -1) request.AddLong(u"PARENT_ID", parent);
  CBstr answer;
  const HRESULT hr = Send(u"GetCheckedOutCount", request, answer);
  if (FAILED(hr)) return hr;
  CFrec read(answer);
  read.ReadRecord();
  *count = read.GetLong(u"VC_CHECKED_OUT_COUNT");
  return S_OK;
}

HRESULT CVersionedEntitiesFactory::SendForList(const char16_t* operation, IList* list, const CBstr* comments,
                                               bool withVersion) {
  CBstr keys;
  HRESULT hr = BuildObjectKeyList(list, keys);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  request.Add(u"OBJKEY", keys);
  if (comments) request.Add(u"COMMENTS", *comments);
  if (withVersion) {
    // A single entity that stands for an older version is checked out at
    // that version; anything else at the current one.
    LONG version = -1;
    LONG count = 0;
    // The list cannot be null here, since BuildObjectKeyList has refused that already. One entity
    // standing for version 3 while 5 is current sends VERSION 3; a list of two sends -1 whatever
    // its entities stand for.
    if (SUCCEEDED(list->get_Count(&count)) && count == 1) {
      VARIANT item;
      VariantInit(&item);
      if (SUCCEEDED(list->get_Item(1, &item)) && item.vt == VT_DISPATCH) version = NonCurrentVersionOf(item.pdispVal);
      VariantClear(&item);
    }
    request.AddLong(u"VERSION", version);
  }
  CBstr answer;
  if (FAILED(hr = Send(operation, request, answer))) return hr;
  // The answered fields are stored only after the server call succeeded; a failure to store them
  // is returned although the server has done its part.
  if (FAILED(hr = factory_.StoreFetchedFields(answer))) return hr;
  return S_OK;
}

HRESULT CVersionedEntitiesFactory::CheckOutEntities(IList* list, const CBstr& comments) {
  return SendForList(u"CheckOut", list, &comments, true);
}

HRESULT CVersionedEntitiesFactory::CheckInEntities(IList* list, const CBstr& comments) {
  return SendForList(u"CheckIn", list, &comments, false);
}

// Undo passes null for the comments, which leaves COMMENTS out of the request altogether rather
// than sending it empty.
HRESULT CVersionedEntitiesFactory::UndoCheckOutEntities(IList* list) {
  return SendForList(u"UndoCheckout", list, nullptr, false);
}
