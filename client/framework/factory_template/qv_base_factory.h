#pragma once
// CQvBaseFactory<IFactory>: the automation object of every factory class.
// One template serves all classes; what differs is the class's row
// (factory_class.h): its table, type code, owner, the further dual faces
// it registers and the internal faces it answers. IFactory is the class's
// own face (IBaseFactory or IBaseFactoryEx until a class's entity
// subsystem brings its own interface built on one of them).
//
// Late binding goes through XMultiDualImpl over, in this order: IFactory,
// IBaseFactory3, ISupportEntitySubtypes, ISupportCopyPaste4, then the
// row's further faces. So a name several faces know is answered by the
// earliest (Mail by the own face where it is IBaseFactoryEx).
//
// Every member clears its out slots before it runs, so that a failure
// never leaves a caller reading what the slot held before.
//
// Mail, MailEx and the copy-and-paste members hand their arguments to the
// factory's mail and clipboard (factory_mail); the list cache and the
// batch lock are the factory base's, through their faces
// (factory_list_faces.h); the text search is the factory's search
// (factory_search) with its class's limit, its options object and
// searchability the factory overrides' (factory_overrides), which also sort
// the lists of child and tree classes and guard dependent classes' lists;
// the version control of lists of its entities is CVersionedEntitiesFactory
// (versioned_factories), but for ViewVersion, which only the classes that
// open stored versions answer (kViewsVersions); the factory's history is
// the records subsystem's (entity_records_service.h). The children lists (_ISupportGetChildrenLists, answered where the row has
// kChildrenListsFace) are built by children_lists.
#include <memory>
#include <new>
#include <type_traits>

#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/extensions/extension_interfaces.h"
#include "client/framework/factory/answer_intake.h"
#include "client/framework/factory/factory_list_faces.h"
#include "client/framework/factory_mail/copy_paste_members.h"
#include "client/framework/factory_mail/factory_clipboard.h"
#include "client/framework/factory_mail/factory_mail.h"
#include "client/framework/factory_search/factory_search.h"
#include "client/framework/factory_search/search_limits.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/versioned_factories/versioned_entities_factory.h"
#include "client/idl/factory_base.h"
#include "client/idl/factory_faces.h"
#include "client/idl/factory_lists.h"
#include "client/idl/factory_mail.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"

// The merged names of the objects of one row's class.
XMultiDualImpl::ClassNames& FactoryClassNames(const FactoryClass& row);

// The automation faces take their arguments as the interfaces declare
// them (get_Item by value, NewList as a BSTR), while the factory base
// keeps its own C++ forms of the same names for the code that holds it;
// hiding them here is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
template <class IFactory>
class CQvBaseFactory : public XMultiDualImpl,
                       public CComObjectRootEx<CComMultiThreadModel>,
                       public ISupportErrorInfo,
                       public IDispatchImpl<IFactory>,
                       public IDispatchImpl<IBaseFactory3>,
                       public IDispatchImpl<ISupportEntitySubtypes>,
                       public IDispatchImpl<ISupportCopyPaste4>,
                       public _ISupportGetAncestors,
                       public _ISupportGetChildrenLists,
                       public ISupportCopyPaste2,
                       public CBaseFactoryListCacheFace<CQvBaseFactory<IFactory>>,
                       public IBaseFactoryInternal2,
                       public CFactoryTemplateCore,
                       public CFactoryBatchLockFace<CQvBaseFactory<IFactory>>,
                       public IDispatchImpl<ISearchableFactory>,
                       public IDispatchImpl<IMailableFactory>,
                       public IDispatchImpl<IVersionedEntitiesFactory>,
                       public IFactoryAnswerIntake,
                       public IFactoryOwnerBinding,
                       public IFactoryTemplate {
  // A class whose entity subsystem brings its own face builds it on one of
  // the two and derives from this template for the members it adds.
  static_assert(std::is_base_of_v<IBaseFactory, IFactory>, "a factory's own face is built on IBaseFactory");

 public:
  QV_INTERFACE_MAP_BEGIN(CQvBaseFactory)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE_AS(IBaseFactory, IDispatchImpl<IFactory>)
    QV_INTERFACE_AS(IBaseFactory2, IDispatchImpl<IBaseFactory3>)
    QV_INTERFACE_AS(IBaseFactory3, IDispatchImpl<IBaseFactory3>)
    QV_INTERFACE(_IBaseFactory)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(ISupportCopyPaste, ISupportCopyPaste2)
    QV_INTERFACE(ISupportCopyPaste2)
    QV_INTERFACE_AS(ISupportCopyPaste3, IDispatchImpl<ISupportCopyPaste4>)
    QV_INTERFACE_AS(ISupportCopyPaste4, IDispatchImpl<ISupportCopyPaste4>)
    QV_INTERFACE(IBaseFactoryInternal2)
    QV_INTERFACE(_ISupportGetAncestors)
    QV_INTERFACE(_ISupportGetChildrenLists)
    QV_INTERFACE(_IFactorySupportBatchLock)
    QV_INTERFACE_AS(ISupportEntitySubtypes, IDispatchImpl<ISupportEntitySubtypes>)
    QV_INTERFACE_AS(ISearchableFactory, IDispatchImpl<ISearchableFactory>)
    QV_INTERFACE_AS(IMailableFactory, IDispatchImpl<IMailableFactory>)
    QV_INTERFACE_AS(IVersionedEntitiesFactory, IDispatchImpl<IVersionedEntitiesFactory>)
    QV_INTERFACE(IFactoryAnswerIntake)
    QV_INTERFACE(IFactoryOwnerBinding)
    QV_INTERFACE(IFactoryTemplate)
  QV_INTERFACE_MAP_END()

  // Whether QueryInterface hands out the interface: the further faces and
  // the internal faces only where the class's row has them.
  bool Answers(REFIID iid) const {
    const FactoryClass& row = Row();
    if (iid == ISearchableFactory::kIid) return row.FacePosition(u'S') >= 0;
    if (iid == IMailableFactory::kIid) return row.FacePosition(u'M') >= 0;
    if (iid == IVersionedEntitiesFactory::kIid) {
      return row.FacePosition(u'V') >= 0 || row.Has(kVersionsFaceUnregistered);
    }
    if (iid == ISupportEntitySubtypes::kIid) return row.Has(kSubtypesFace);
    if (iid == _IFactorySupportBatchLock::kIid) return row.Has(kBatchLock);
    if (iid == _ISupportGetChildrenLists::kIid) return row.Has(kChildrenListsFace);
    return true;
  }

  // The face QueryInterface hands out for iid ahead of the map: the class's
  // own interface (IBaseFactory's faces are all in the map); null for any
  // other. A class with further faces of its own hides this.
  IUnknown* OwnFaceFor(REFIID iid) {
    if constexpr (!std::is_same_v<IFactory, IBaseFactory>) {
      if (iid == IFactory::kIid) return static_cast<IFactory*>(static_cast<IDispatchImpl<IFactory>*>(this));
    }
    return nullptr;
  }

  // ---- IFactoryTemplate ---------------------------------------------------
  CFactoryTemplateCore& Core() override { return *this; }
  IDispatch* AutomationFace() override { return static_cast<IDispatchImpl<IFactory>*>(this); }

  // ---- IBaseFactory -------------------------------------------------------
  HRESULT get_Item(VARIANT ItemKey, IDispatch** pItem) override { return ItemBody(ItemKey, pItem); }
  HRESULT NewList(BSTR Filter, IList** pList) override {
    if (!pList) return E_POINTER;
    *pList = nullptr;
    return OwnNewListBody(CBstr(Filter), pList);
  }
  HRESULT get_Fields(IList** pFields) override {
    const CLogRecord trace = WrapperTrace("get_Fields", this);
    if (!pFields) return E_POINTER;
    *pFields = nullptr;
    return FieldsBody(pFields);
  }
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override {
    const CLogRecord trace = WrapperTrace("AddItem", this);
    return AddItemBody(ItemData, pItem);
  }
  HRESULT RemoveItem(VARIANT ItemKey) override {
    const CLogRecord trace = WrapperTrace("RemoveItem", this);
    return RemoveItemBody(ItemKey);
  }
  HRESULT get_Filter(IDispatch** pFilter) override {
    const CLogRecord trace = WrapperTrace("get_Filter", this);
    if (!pFilter) return E_POINTER;
    *pFilter = nullptr;
    return NewFilter(pFilter);
  }
  HRESULT get_History(IDispatch** pHistory) override {
    const CLogRecord trace = WrapperTrace("get_History", this);
    if (!pHistory) return E_POINTER;
    *pHistory = nullptr;
    return HistoryBody(pHistory);
  }
  HRESULT get_FetchLevel(BSTR FieldName, SHORT* pLevel) override {
    const CLogRecord trace = WrapperTrace("get_FetchLevel", this);
    if (!pLevel) return E_POINTER;
    *pLevel = 0;
    return GetFieldGroupOfField(FieldName ? std::u16string_view(FieldName) : std::u16string_view(), pLevel);
  }
  HRESULT put_FetchLevel(BSTR FieldName, SHORT level) override {
    const CLogRecord trace = WrapperTrace("put_FetchLevel", this);
    return SetFieldGroupOfField(CBstr(FieldName), level);
  }

  // ---- IBaseFactory2 / IBaseFactory3 ----------------------------------------
  HRESULT get_GroupingManager(IDispatch** pGroupingManager) override {
    const CLogRecord trace = WrapperTrace("get_GroupingManager", this);
    if (!pGroupingManager) return E_POINTER;
    *pGroupingManager = nullptr;
    return GetGroupingManager(pGroupingManager);
  }
  HRESULT get_GroupingSupported(VARIANT_BOOL* pbResult) override {
    const CLogRecord trace = WrapperTrace("get_GroupingSupported", this);
    if (!pbResult) return E_POINTER;
    *pbResult = VARIANT_FALSE;
    return GetGroupingSupported(pbResult);
  }
  HRESULT InitializeFactoryEx(VARIANT vRemApi) override {
    const CLogRecord trace = WrapperTrace("InitializeFactory", this);
    return InitializeFactoryExBody(vRemApi);
  }

  // ---- ISupportEntitySubtypes -----------------------------------------------
  HRESULT get_Subtypes(IList** ppSubtypes) override {
    if (!ppSubtypes) return E_POINTER;
    *ppSubtypes = nullptr;
    try {
      return SubtypesBody(ppSubtypes);
    } catch (...) {
      return Fail(5000, u"Failed to get the subtypes.");
    }
  }
  HRESULT GetSubtype(BSTR subtypeId, IDispatch** ppVal) override {
    if (!ppVal) return E_POINTER;
    *ppVal = nullptr;
    return SubtypeBody(subtypeId, ppVal);
  }

  // ---- _ISupportGetAncestors / IBaseFactoryInternal2 ------------------------
  HRESULT GetAncestors(BSTR AncestorId, IDispatch** pList) override {
    return GetAncestorsBody(CBstr(AncestorId), pList);
  }
  HRESULT NewListInternal(BSTR Filter, IUnknown* Grouping, IDispatch** pList) override {
    if (!pList) return E_POINTER;
    *pList = nullptr;
    return NewListInternalBody(CBstr(Filter), Grouping, pList);
  }

  // ---- _ISupportGetChildrenLists ------------------------------------------
  HRESULT GetChildrenLists(IDispatch* Filter, IList* parents, IDispatch** pList) override {
    const CLogRecord trace = WrapperTrace("GetChildrenLists", this);
    if (!pList) return E_POINTER;
    *pList = nullptr;
    return GetChildrenListsBody(Filter, parents, pList);
  }

  // ---- IBaseFactoryEx / IMailableFactory: factory mail ----------------------
  // One body serves IBaseFactoryEx::Mail and IMailableFactory::Mail.
  HRESULT Mail(VARIANT Items, BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override {
    return FactoryMail(*this, Items, SendTo, SendCc, Option, Subject, Comment);
  }
  HRESULT MailEx(VARIANT Items, BSTR SendTo, BSTR SendCc, BSTR SendBcc, LONG Option, BSTR Subject, LONG Priority,
                 BSTR Comment) override {
    return FactoryMailEx(*this, Items, SendTo, SendCc, SendBcc, Option, Subject, Priority, Comment);
  }

  // ---- ISupportCopyPaste*: clipboard ----------------------------------------
  // ISupportCopyPaste/2 and ISupportCopyPaste3/4 share these bodies.
  HRESULT PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) override {
    return copy_paste::PasteFromClipBoard(clipboard_, ClipboardData, TargetID, mode, OrderID);
  }
  HRESULT CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) override {
    return copy_paste::CopyToClipBoard(clipboard_, IDSFilter, mode, Path, pVal);
  }
  HRESULT get_PasteToCurrentProject(BSTR ClipboardData, VARIANT_BOOL* pVal) override {
    return copy_paste::get_PasteToCurrentProject(clipboard_, ClipboardData, pVal);
  }
  HRESULT PasteFromClipBoardEx(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID, BSTR* pVal) override {
    return copy_paste::PasteFromClipBoardEx(clipboard_, ClipboardData, TargetID, mode, OrderID, pVal);
  }

  // ---- ISearchableFactory: text search --------------------------------------
  HRESULT CreateSearchOptions(IDispatch** pSearchOptions) override {
    return CreateSearchOptionsBody(pSearchOptions);
  }
  HRESULT Search(BSTR Query, IDispatch* pSearchOptions, IList** pList) override {
    const CLogRecord trace = WrapperTrace("Search", this);
    return FactorySearch(*this, Query, pSearchOptions, SearchLimitOf(Row().name), pList);
  }
  HRESULT get_IsSearchable(VARIANT_BOOL* pResult) override { return IsSearchableBody(pResult); }

  // ---- IVersionedEntitiesFactory: version control ---------------------------
  HRESULT ViewVersion(VARIANT ItemKey, LONG VersionNumber, IDispatch** pItem) override {
    if (!pItem) return E_POINTER;
    *pItem = nullptr;
    return ViewVersionBody(ItemKey, VersionNumber, pItem);
  }
  HRESULT get_CheckedOutEntitiesCount(LONG* NumOfEntities) override {
    const CLogRecord trace = WrapperTrace("get_CheckedOutEntitiesCount", this);
    return versioned_.get_CheckedOutEntitiesCount(NumOfEntities);
  }
  HRESULT CheckInEntities(IList* pList, BSTR Comments) override {
    const CLogRecord trace = WrapperTrace("CheckInEntities", this);
    return versioned_.CheckInEntities(pList, CBstr(Comments));
  }
  HRESULT CheckOutEntities(IList* pList, BSTR Comments) override {
    const CLogRecord trace = WrapperTrace("CheckOutEntities", this);
    return versioned_.CheckOutEntities(pList, CBstr(Comments));
  }
  HRESULT UndoCheckOutEntities(IList* pList) override {
    const CLogRecord trace = WrapperTrace("UndoCheckOutEntities", this);
    return versioned_.UndoCheckOutEntities(pList);
  }

  // ---- IFactoryAnswerIntake -------------------------------------------------
  HRESULT InitializeFactory(LONG ownerTypeCode, VARIANT ownerKey, VARIANT_BOOL ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override {
    // Through the virtual, so that a class binding more than the base
    // (a stub factory's extensions) does so on every road.
    return static_cast<CBaseFactory*>(this)->InitializeFactory(ownerTypeCode, ownerKey,
                                                               ownerIsVirtual != VARIANT_FALSE, link);
  }
  HRESULT TakeAnswerText(BSTR text) override { return CBaseFactory::TakeAnswerText(CBstr(text)); }

  // ---- IFactoryOwnerBinding: a factory an extension's service makes ---------
  // The link travels by address in an empty VARIANT, as for
  // InitializeFactoryEx.
  HRESULT InitializeFactory(LONG ownerType, VARIANT ownerKey, VARIANT_BOOL isVirtualFather, VARIANT vRemApi) override {
    if (vRemApi.vt != VT_EMPTY || !vRemApi.byref) return E_INVALIDARG;
    return static_cast<CBaseFactory*>(this)->InitializeFactory(ownerType, ownerKey, isVirtualFather != VARIANT_FALSE,
                                                               *static_cast<const CRemApiLinkXPtr*>(vRemApi.byref));
  }
  using CBaseFactory::InitializeFactory;

  // ---- ISupportErrorInfo ----------------------------------------------------
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    static const IID* const kFaces[] = {&IBaseFactory::kIid,           &IBaseFactory2::kIid,
                                        &IBaseFactory3::kIid,          &IBaseFactoryEx::kIid,
                                        &ISupportEntitySubtypes::kIid, &ISupportCopyPaste::kIid,
                                        &ISupportCopyPaste2::kIid,     &ISupportCopyPaste3::kIid,
                                        &ISupportCopyPaste4::kIid,     &_IBaseFactory::kIid,
                                        &_IFactorySupportBatchLock::kIid, &ISearchableFactory::kIid,
                                        &IMailableFactory::kIid,       &IVersionedEntitiesFactory::kIid};
    for (const IID* face : kFaces) {
      if (riid == *face) return S_OK;
    }
    return riid == IFactory::kIid ? S_OK : S_FALSE;
  }

 protected:
  explicit CQvBaseFactory(const FactoryClass& row)
      : XMultiDualImpl(&FactoryClassNames(row)), CFactoryTemplateCore(row) {
    RegisterDualFace(static_cast<IDispatchImpl<IFactory>*>(this));
    RegisterDualFace(static_cast<IDispatchImpl<IBaseFactory3>*>(this));
    RegisterDualFace(static_cast<IDispatchImpl<ISupportEntitySubtypes>*>(this));
    RegisterDualFace(static_cast<IDispatchImpl<ISupportCopyPaste4>*>(this));
    for (const char16_t face : row.faces) {
      switch (face) {
        case u'S':
          RegisterDualFace(static_cast<IDispatchImpl<ISearchableFactory>*>(this));
          break;
        case u'M':
          RegisterDualFace(static_cast<IDispatchImpl<IMailableFactory>*>(this));
          break;
        case u'V':
          RegisterDualFace(static_cast<IDispatchImpl<IVersionedEntitiesFactory>*>(this));
          break;
        default:
          break;
      }
    }
  }
  ~CQvBaseFactory() = default;

 private:
  CFactoryClipboard clipboard_{*this};
  CVersionedEntitiesFactory versioned_{*this};
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// The COM object of a factory class: IUnknown over the template (or over a
// class derived from it that brings members of its own), the module locked
// while it lives, QueryInterface limited to the row's faces.
template <class IFactory, class Class = CQvBaseFactory<IFactory>>
class [[gnu::visibility("hidden")]] CFactoryObject final : private qv::com::ModuleLockHolder, public Class {
  using Base = CQvBaseFactory<IFactory>;
  static_assert(std::is_base_of_v<Base, Class>, "a factory class derives from the template");

 public:
  explicit CFactoryObject(const FactoryClass& row) : Class(row) {
    this->qv_controlling_ = qv::com::IdentityOf(static_cast<Base*>(this), Base::InterfaceMap());
  }
  ~CFactoryObject() {
    // Before the classes derived from the base go: a notification now
    // would call their members.
    this->StopNotifications();
    this->FinalRelease();
  }

  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IUnknown* face = this->OwnFaceFor(iid)) {
      *ppv = face;
      AddRef();
      return S_OK;
    }
    if (!this->Answers(iid)) return E_NOINTERFACE;
    return qv::com::InternalQueryInterface(static_cast<Base*>(this), Base::InterfaceMap(), iid, ppv);
  }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    const ULONG left = this->InternalRelease();
    if (left == 0) {
      this->MarkDestroyed();
      delete this;
    }
    return left;
  }
};

// A new COM object of a factory class for the row, with the caller's
// reference; E_OUTOFMEMORY when it cannot be built.
template <class Object>
HRESULT NewFactoryObject(const FactoryClass& row, Object*& made) {
  made = nullptr;
  try {
    // A part that fails to build unwinds what was built before it, the
    // module's lock included.
    made = new Object(row);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  made->AddRef();
  return S_OK;
}

// The maker (SetFactoryObjectMaker) of an object class: the new object's
// IUnknown into factory.
template <class Object>
HRESULT MakeFactoryObject(const FactoryClass& row, IUnknown** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  Object* made = nullptr;
  const HRESULT hr = NewFactoryObject(row, made);
  if (FAILED(hr)) return hr;
  *factory = static_cast<IBaseFactory3*>(made);
  return S_OK;
}
