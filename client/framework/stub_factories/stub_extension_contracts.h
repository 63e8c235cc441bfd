#pragma once
// The contracts through which the factories and entities of the types
// extensions define ask the extension's objects. The client calls them
// early-bound only, by their place in the interface (IUnknown's three
// members first); every call hands the connection's extension service
// provider first. Members the client never calls keep their places so
// that the ones it calls stay where extensions put them.
#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/types.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"

// Asked by every extension-backed factory when it is bound.
struct IFactoryStubExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("5DFC7D12-74AC-4430-B3D7-5E1283E585B2");
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  // The request of a list, as record text, before it is sent: filter is the
  // list's filter text; changed (null or empty: unchanged) is the request
  // the extension wants sent instead. S_FALSE and E_NOTIMPL leave it as it
  // was.
  virtual HRESULT OnListRequest(IUnknown* services, BSTR filter, BSTR request, BSTR* changed) = 0;
  // The factory's AddItem: factory is the stub factory's own face. Its
  // answer, E_NOTIMPL included, is the AddItem's.
  virtual HRESULT AddItem(IUnknown* services, IDispatch* factory, VARIANT data, IDispatch** item) = 0;
  // Removes the rows of the ids (text joined by ","); answer is a record
  // whose "IDS" names the rows removed. E_NOTIMPL: the factory's own
  // removal runs (none for the plain kind, "DeleteSimpleKeyEntity" for the
  // keyed kinds).
  virtual HRESULT DeleteItems(IUnknown* services, BSTR ids, BSTR* answer) = 0;
  // The text of an item key. E_NOTIMPL: the factory's own.
  virtual HRESULT KeyToText(IUnknown* services, VARIANT key, BSTR* text) = 0;
  // A new or fetched item of the factory, before the factory's own set-up:
  // entity is the item's entity extension (IEntityStubExtension). E_NOTIMPL
  // and S_FALSE: nothing to do; a failure is the item's.
  virtual HRESULT SetupEntity(IUnknown* services, IUnknown* entity, VARIANT key) = 0;
  // Another table whose fields the items have besides the factory's own,
  // asked for index 0 to 3. S_FALSE, E_NOTIMPL or an empty name: none at
  // that index; a failure fails the factory's binding.
  virtual HRESULT GetExtraTableName(IUnknown* services, LONG index, BSTR* table) = 0;
  // The text the factory's lists are told apart by in the list cache.
  // Anything but S_OK with a text: the factory's own (its owner's key).
  virtual HRESULT GetIdentityText(IUnknown* services, BSTR* text) = 0;
};

// Asked of a factory's extensions for the column that holds an item's
// owner id.
struct IFactoryOwnerIdExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("39368629-5803-48A3-98BB-BCD1D7CC40A7");
  virtual HRESULT GetOwnerIdFieldName(IUnknown* services, BSTR* name) = 0;
};

// Asked in addition by the factories of tree and child types.
struct IHierarchyFactoryStubExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("72891065-C37B-4C67-A2C9-63C74F64F1E3");
  // The column that names an item; S_FALSE or empty: none.
  virtual HRESULT GetNameFieldName(IUnknown* services, BSTR* name) = 0;
};

// Asked by every entity of an extension-defined type.
struct IEntityStubExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("6455A8FF-97F1-4103-9F1D-CD68D84C24F5");
  // The posting entity is its field services (IQvBaseFieldServices).
  // E_NOTIMPL: the entity sends the post itself.
  virtual HRESULT DoPost(IUnknown* services, IUnknown* entity, BSTR record, BSTR* answer) = 0;
  // handled comes in as 1000 (go on); left at 1000, or E_NOTIMPL, the
  // entity builds the record itself.
  virtual HRESULT BeforePost(IUnknown* services, BSTR inRecord, BSTR* record, LONG* handled) = 0;
  // The post's answer before the entity applies it: handled as in
  // BeforePost; taken over, the result is the post's.
  virtual HRESULT AfterPost(IUnknown* services, BSTR answer, IDispatch* wrapper, LONG* handled) = 0;
  // The entity's fetch request (record text); answer is the fetch's
  // answer. E_NOTIMPL: the entity sends the request itself.
  virtual HRESULT Fetch(IUnknown* services, BSTR request, BSTR* answer) = 0;
  // The post's answer once the entity applied it; a failure is the post's.
  virtual HRESULT OnPostAnswer(IUnknown* services, BSTR answer) = 0;
  // The value of a field: the extension answers every read.
  virtual HRESULT GetField(IUnknown* services, BSTR name, VARIANT* value, IDispatch* wrapper,
                           VARIANT_BOOL current) = 0;
  // Every put: the extension stores or refuses it; with verifyOnly (a
  // client's check of the put) it runs its checks and stores nothing.
  virtual HRESULT SetFieldValue(IUnknown* services, BSTR name, VARIANT value, IDispatch* wrapper,
                                VARIANT_BOOL verifyOnly, VARIANT_BOOL trusted, LONG origin) = 0;
  // handled comes in as 1000; left there, the entity handles the event
  // too.
  virtual HRESULT OnNotify(IUnknown* services, LONG code, BSTR text, LONG* handled) = 0;
  virtual HRESULT GetDefaultValues(IUnknown* services, BSTR* record) = 0;
};

// Asked in addition by the entities of simple-key, dependent, child and
// tree types.
struct ISimpleKeyEntityStubExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("1AFD2569-8C9B-4D15-9676-4B9B7BB87E11");
  // Further columns a new entity sends under their own names, joined by
  // ";".
  virtual HRESULT GetCreationColumns(IUnknown* services, BSTR* names) = 0;
};

// Asked in addition by the entities of dependent, child and tree types.
struct IOwnedEntityStubExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("3B951A00-B964-4E65-9F51-8C17CD3D9BB2");
  virtual HRESULT GetOwnerIdFieldName(IUnknown* services, BSTR* name) = 0;
  // The factory of the owner's table; the object must answer IBaseFactory.
  virtual HRESULT GetOwnerFactory(IUnknown* services, IUnknown** factory) = 0;
};

// Asked in addition by the entities of dependent types.
struct IDependentEntityStubExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("539BCC92-81B6-46B5-81CE-57781136E409");
  virtual HRESULT GetOwnerTypeFieldName(IUnknown* services, BSTR* name) = 0;
};

// Asked in addition by the entities of child and tree types.
struct IChildEntityStubExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("260D09B1-0F7D-47C0-A2BD-19AE492F7B73");
  virtual HRESULT GetNameFieldName(IUnknown* services, BSTR* name) = 0;
};

// Asked in addition by the entities of tree types.
struct ITreeEntityStubExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("5673DCF2-6E38-4446-95F3-D6E7DEDBFCAE");
  // The factory of the node's children; the object must answer
  // IBaseFactory.
  virtual HRESULT GetChildrenFactory(IUnknown* services, IUnknown** factory) = 0;
};
