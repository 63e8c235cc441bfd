#pragma once
// CQvField: one field (a column of an entity table) as clients see it: its
// name, data type and property object, and the check of a value for the
// field of an entity, which fails as putting the value would.
//
// Initialize sets everything but the metadata back reference before the
// object is handed out; the name is read under the object's lock.
#include <memory>
#include <mutex>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/fields.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CSystemFields;

class CQvField : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CQvField, &CLSID_QvField>,
                 public IDispatchImpl<IQvField>,
                 public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CQvField)
    QV_INTERFACE(IQvField)
    QV_INTERFACE_AS(IDispatch, IQvField)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // Binds the field to a connected link: the name loses its blanks at both
  // ends; the property object reads the project's field metadata.
  // crossTable: the field's list mixes the columns of several tables.
  // 1021 without an open project, 219 when the link's project is not open.
  HRESULT Initialize(const CRemApiLinkXPtr& link, const CBstr& name, LONG type, bool crossTable);
  // The metadata of the list the field belongs to; weak, since the
  // metadata caches that list.
  void SetMetadata(std::weak_ptr<CSystemFields> metadata);

  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Type(LONG* pVal) override;
  HRESULT get_Property(IDispatch** pVal) override;
  HRESULT IsValidValue(VARIANT Value, IDispatch* pObject) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  HRESULT CheckValue(const VARIANT& value, IDispatch* entity);

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "field object"};  // name_
  CRemApiLinkXPtr link_;
  CBstr name_;
  LONG type_ = 0;
  CComPtr<IFieldProperty2> property_;
  std::weak_ptr<CSystemFields> metadata_;
  bool hasMetadata_ = false;
};

// A new field object with the name and type another field object answers,
// bound to the link, not cross-table.
HRESULT CreateFieldObject(const CRemApiLinkXPtr& link, IUnknown* source, IQvField** field);

// The field metadata's maker of the fields of its lists.
void InstallFieldObjectCreator();
