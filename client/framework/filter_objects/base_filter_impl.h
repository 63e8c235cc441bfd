/*
 * Adapts COM calls to one CFilterCore per object, and holds the state that core works on. A
 * creator makes the object, then binds the core to a factory or a history through Core() before
 * handing it out. Reads and writes then go straight from the faces to the core, which keeps its
 * data in state_. Conditions are the exception on the writing side: they come in through two
 * protected overrides that differ in one flag. The derived classes add the interface map, and the
 * hierarchy class also reaches state_ directly.
 */
#pragma once
// CBaseFilterImpl<I, State>: the automation object of a filter, over its
// dual face I (IQvFilter2, or IHierarchyFilter for the filters of tree
// factories) and its state (CFilterState or CHierarchyFilterState). Every
// member hands the call to the filter's CFilterCore.
//
// Faces for late binding, registered in this order: I, ISupportEntityTypes,
// ISupportFetchLimit. Plain faces for callers that ask for them:
// _ISupportDataLimit, _ISupportForceRefresh, _IQvFilterInternal,
// _IQvFilterInternal2, _IDateConverter2 (and _IDateConverter through it).
#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/framework/filter_objects/filter_core.h"
#include "client/framework/filter_objects/filter_faces.h"
#include "client/framework/filter_objects/filter_state.h"
#include "client/idl/connection.h"
#include "client/idl/filter.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"

// The interface map belongs to the derived class, because the list of faces depends on I. A face
// added as a base here must therefore be added to the map of each derived class too, or
// QueryInterface will not find it. The threading model covers the reference count; access to the
// data is guarded by the core and the state.
template <class I, class State>
class CBaseFilterImpl : public XMultiDualImpl,
                        public CComObjectRootEx<CComMultiThreadModel>,
                        public ISupportErrorInfo,
                        public CFilterDualFace<I>,
                        public IDispatchImpl<ISupportEntityTypes>,
                        public IDispatchImpl<ISupportFetchLimit>,
                        public _ISupportDataLimit,
                        public _IQvFilterInternal,
                        public CUncheckedFilterFace,
                        public _IDateConverter2,
                        public _ISupportForceRefresh {
 public:
  // Lets the creator call Initialize or InitializeForHistory on a new object. While the core has
  // no source, NewList and get_Fields answer E_UNEXPECTED.
  CFilterCore& Core() { return core_; }

  // ---- IQvFilter ------------------------------------------------------------
  HRESULT get__Text(BSTR* pVal) override { return core_.GetText("_get_Text", pVal); }
  HRESULT put__Text(BSTR newVal) override { return core_.PutText("_put_Text", newVal); }
  // The writing side is the pair PutCheckedFilter and PutUncheckedFilter at the end of the class.
  HRESULT get_Filter(BSTR FieldName, BSTR* pVal) override { return core_.GetFilter(FieldName, pVal); }
  HRESULT get_Order(BSTR FieldName, LONG* pVal) override { return core_.GetOrder(FieldName, pVal); }
  HRESULT put_Order(BSTR FieldName, LONG newVal) override { return core_.PutOrder(FieldName, newVal); }
  HRESULT get_OrderDirection(BSTR FieldName, SHORT* pVal) override { return core_.GetOrderDirection(FieldName, pVal); }
  HRESULT put_OrderDirection(BSTR FieldName, SHORT newVal) override {
    return core_.PutOrderDirection(FieldName, newVal);
  }
  HRESULT Clear() override { return core_.Clear(); }
  HRESULT NewList(IList** pList) override { return core_.NewList(pList); }
  HRESULT get_Fields(IList** pFields) override { return core_.GetFields(pFields); }
  HRESULT Refresh() override { return core_.Refresh(); }
  HRESULT get_CaseSensitive(BSTR FieldName, VARIANT_BOOL* pVal) override {
    return core_.GetCaseSensitive(FieldName, pVal);
  }
  HRESULT put_CaseSensitive(BSTR FieldName, VARIANT_BOOL newVal) override {
    return core_.PutCaseSensitive(FieldName, newVal);
  }
  // Passes the same trace name as get__Text, so the two cannot be told apart in a trace; the same
  // holds for the two setters.
  HRESULT get_Text(BSTR* pVal) override { return core_.GetText("_get_Text", pVal); }
  HRESULT put_Text(BSTR newVal) override { return core_.PutText("_put_Text", newVal); }
  // Gives the text without the inclusive flag, so an exclusive cross filter looks like an
  // inclusive one here; GetXFilter returns both.
  HRESULT get_XFilter(BSTR CrossEntity, BSTR* pVal) override { return core_.GetXFilterText(CrossEntity, pVal); }
  // The property form has no room for the flag and stores the cross filter as inclusive. Writing
  // back a text read from get_XFilter thus turns an exclusive cross filter into an inclusive one;
  // SetXFilter keeps the choice with the caller.
  HRESULT put_XFilter(BSTR CrossEntity, BSTR newVal) override {
    return core_.SetXFilter(CrossEntity, VARIANT_TRUE, newVal);
  }
  HRESULT get_UFilter(BSTR EntityType, BSTR* pVal) override { return core_.GetUFilter(EntityType, pVal); }
  HRESULT put_UFilter(BSTR EntityType, BSTR newVal) override { return core_.PutUFilter(EntityType, newVal); }
  HRESULT get_DataType(BSTR* pVal) override { return core_.GetDataType(pVal); }

  // ---- IQvFilter2 -----------------------------------------------------------
  HRESULT SetXFilter(BSTR CrossEntities, VARIANT_BOOL Inclusive, BSTR FilterText) override {
    return core_.SetXFilter(CrossEntities, Inclusive, FilterText);
  }
  HRESULT GetXFilter(BSTR CrossEntities, VARIANT_BOOL* Inclusive, BSTR* pFilterText) override {
    return core_.GetXFilter(CrossEntities, Inclusive, pFilterText);
  }
  HRESULT IsClear(VARIANT_BOOL* pbResult) override { return core_.IsClear(pbResult); }

  // ---- ISupportEntityTypes --------------------------------------------------
  HRESULT GetTypedFields(BSTR TypeId, IList** pFields) override { return core_.GetTypedFields(TypeId, pFields); }
  HRESULT IsFieldRelevantToType(BSTR Field, BSTR TypeId, VARIANT_BOOL* pInType) override {
    return core_.IsFieldRelevantToType(Field, TypeId, pInType);
  }
  HRESULT IsFieldRequiredInType(BSTR Field, BSTR TypeId, VARIANT_BOOL* pvtRequired) override {
    return core_.IsFieldRequiredInType(Field, TypeId, pvtRequired);
  }

  // ---- ISupportFetchLimit, _ISupportDataLimit, _ISupportForceRefresh --------
  HRESULT get_FetchLimit(LONG* pFetchLimit) override { return core_.GetFetchLimit(pFetchLimit); }
  HRESULT put_FetchLimit(LONG FetchLimit) override { return core_.PutFetchLimit(FetchLimit); }
  // The two limits mark "none" differently: a DataLimit with nothing stored reads as -2, a
  // FetchLimit as 0. A value read from one must not be passed unchanged to the other.
  HRESULT get_DataLimit(LONG* pDataLimit) override { return core_.GetDataLimit(pDataLimit); }
  HRESULT put_DataLimit(LONG DataLimit) override { return core_.PutDataLimit(DataLimit); }
  HRESULT get_ForceRefresh(VARIANT_BOOL* pVal) override { return core_.GetForceRefresh(pVal); }
  HRESULT put_ForceRefresh(VARIANT_BOOL newVal) override { return core_.PutForceRefresh(newVal); }

  // ---- _IQvFilterInternal, _IQvFilterInternal2 ------------------------------
  HRESULT IsEmptySkipList(BSTR Text, BOOL* Skip, BOOL* Empty) override {
    return core_.IsEmptySkipList(Text, Skip, Empty);
  }
  // More than a query: when the text is neither a skip nor an empty one and the filter has a
  // factory, the core loads Text into this filter's own state and drops its cached list.
  HRESULT GetOrderByFilterText(BSTR Text, BSTR Column, BSTR* OrderedText) override {
    return core_.GetOrderByFilterText(Text, Column, OrderedText);
  }
  HRESULT get_Clone(IDispatch** pFilter) override { return core_.GetClone(pFilter); }

  // ---- _IDateConverter, _IDateConverter2 ------------------------------------
  HRESULT ConvertVisualToLogicalDate(BSTR FieldName, BSTR VisualDate, BSTR* LogicalDate) override {
    return core_.ConvertVisualToLogicalDate(FieldName, VisualDate, LogicalDate);
  }
  HRESULT ConvertLogicalToVisualDate(BSTR FieldName, BSTR LogicalDate, BSTR* VisualDate) override {
    return core_.ConvertLogicalToVisualDate(FieldName, LogicalDate, VisualDate);
  }
  // The caller names the type here, and it selects a date or a date-time converter. The two
  // methods above look the type up by field name and use the date converters for both kinds.
  HRESULT ConvertVisualToLogicalDateType(LONG FieldType, VARIANT_BOOL SkipEquality, BSTR VisualDate,
                                         BSTR* LogicalDate) override {
    return core_.ConvertVisualToLogicalDateType(FieldType, SkipEquality, VisualDate, LogicalDate);
  }
  HRESULT ConvertLogicalToVisualDateType(LONG FieldType, VARIANT_BOOL SkipEquality, BSTR LogicalDate,
                                         BSTR* VisualDate) override {
    return core_.ConvertLogicalToVisualDateType(FieldType, SkipEquality, LogicalDate, VisualDate);
  }

  // ---- ISupportErrorInfo ----------------------------------------------------
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    // IidOf<I>() brings in the face that varies: for CHierarchyFilter it adds IHierarchyFilter,
    // for CFilter it repeats IQvFilter2, which does not change the answer. A face that is not in
    // the table, such as _IQvFilterInternal, gets S_FALSE, which in COM means no rich error
    // information is promised.
    static const IID* const kFaces[] = {&IidOf<I>(),           &IID_IQvFilter,           &IID_IQvFilter2,
                                        &IID_ISupportFetchLimit, &IID_ISupportEntityTypes, &IID__IDateConverter,
                                        &IID__IDateConverter2,  &IID__ISupportForceRefresh, &IID__ISupportDataLimit};
    for (const IID* face : kFaces) {
      if (riid == *face) return S_OK;
    }
    return S_FALSE;
  }

 protected:
  CBaseFilterImpl() : XMultiDualImpl(&MultiDualClassNames<CBaseFilterImpl>()) {
    // The object has several IDispatch bases, one for each dual face, so each cast names the one
    // that is meant.
    this->RegisterDualFace(static_cast<IDispatchImpl<I>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<ISupportEntityTypes>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<ISupportFetchLimit>*>(this));
  }
  // Protected, so code outside the hierarchy cannot delete an object through this type.
  ~CBaseFilterImpl() = default;

  // Both overrides trace as _put_Filter and drop the cached list; the last argument tells the
  // state whether to check the condition.
  HRESULT PutCheckedFilter(BSTR FieldName, BSTR newVal) override {
    return core_.PutFilter("_put_Filter", FieldName, newVal, true);
  }
  HRESULT PutUncheckedFilter(BSTR FieldName, BSTR newVal) override {
    return core_.PutFilter("_put_Filter", FieldName, newVal, false);
  }

  // Must stay above core_. Members are built in the order of declaration and destroyed in reverse,
  // so the state exists before the core is given it and outlives the core that uses it.
  State state_;
  CFilterCore core_{state_};
};
