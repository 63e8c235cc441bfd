#pragma once
// The interfaces an extension's own classes implement. They are outside the
// type library: the client only calls them early-bound, and the class
// identifiers they answer stay owned by the object that gives them.
#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"

// The data provider of an extension, made from the class its record names.
struct IExtensionDataProvider : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("06F83902-9222-4E2D-ABB2-0F47C885A61B");
  // The extension's name: the key of the registry.
  virtual HRESULT GetName(BSTR* name) = 0;
  // S_OK and a class when the extension adds an object to the automation
  // wrappers, entity objects or factories of a kind; any other answer: none.
  virtual HRESULT GetEntityWrapperExtension(LONG kind, const GUID** clsid) = 0;
  virtual HRESULT GetEntityExtension(LONG kind, const GUID** clsid) = 0;
  virtual HRESULT GetFactoryExtension(LONG kind, const GUID** clsid) = 0;
};

// Asked of the data provider: the entity types and the field-metadata
// handler the extension declares.
struct IExtensionTypeProvider : IDispatch {
  static constexpr IID kIid = qv::GuidFrom("598DF17D-EEBA-4D09-8E8E-92722508B55E");
  // A one-dimensional array of 32-bit type codes; empty: none.
  virtual HRESULT GetEntityTypes(VARIANT* types) = 0;
  virtual HRESULT GetEntityTypeInfo(LONG type, BSTR* table, BSTR* attachmentColumn, LONG* fetchChunkSize,
                                    LONG* keyType, const GUID** clsid, BSTR* keyColumn, BSTR* versionStampColumn,
                                    LONG* kind) = 0;
  // S_OK with the type codes and the handler's class; S_FALSE or an empty
  // array: no handler.
  virtual HRESULT GetSystemFieldsExtension(VARIANT* types, const GUID** clsid) = 0;
  // Asked only for a declared dependent type.
  virtual HRESULT GetCheckOwnerPermission(LONG type, VARIANT_BOOL* check) = 0;
};

struct IExtensionTypeProvider2 : IExtensionTypeProvider {
  static constexpr IID kIid = qv::GuidFrom("684B8738-679A-46BA-929A-72D232DF5B17");
  virtual HRESULT GetSubtypeColumn(LONG type, BSTR* column) = 0;
  virtual HRESULT GetSubtypeChangeable(LONG type, VARIANT_BOOL* changeable) = 0;
};

// Optional on an extension object of an entity.
struct IEntityExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("F82E067C-2746-4D25-AFD5-AD984C4A343C");
  virtual HRESULT Initialize(IUnknown* services, VARIANT_BOOL isVirtual, VARIANT_BOOL isNew,
                             VARIANT_BOOL hasVirtualFather, VARIANT id) = 0;
};

inline constexpr const IID& IID_IExtensionDataProvider = IExtensionDataProvider::kIid;
inline constexpr const IID& IID_IExtensionTypeProvider = IExtensionTypeProvider::kIid;
inline constexpr const IID& IID_IExtensionTypeProvider2 = IExtensionTypeProvider2::kIid;
inline constexpr const IID& IID_IEntityExtension = IEntityExtension::kIid;

// What the factory service needs of a factory it makes for an extension: to
// bind it to its owner and to the project of the connection whose link
// vRemApi carries (as IBaseFactory3::InitializeFactoryEx hands it over).
struct IFactoryOwnerBinding : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("F20864AA-9F2B-4169-A722-3C4303E39749");
  virtual HRESULT InitializeFactory(LONG ownerType, VARIANT ownerKey, VARIANT_BOOL isVirtualFather,
                                    VARIANT vRemApi) = 0;
};

inline constexpr const IID& IID_IFactoryOwnerBinding = IFactoryOwnerBinding::kIid;

struct IQvBaseFieldServices;

// Optional on an extension object of an entity's automation wrapper.
struct IEntityWrapperExtension : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("D250F780-1B62-48A1-AD43-32AE94AF3DD6");
  virtual HRESULT Initialize(IUnknown* services, IQvBaseFieldServices* item) = 0;
};

inline constexpr const IID& IID_IEntityWrapperExtension = IEntityWrapperExtension::kIid;
