// The link factories' own members: binding to the owner, the owner's
// list of links, new links to one or several defects, and the removal of
// links with the link counts of requirements it changes.
#include "client/framework/link_factories/link_factory.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/text/value_text.h"
#include "client/framework/factory_mail/mail_request.h"
#include "client/framework/fields/field_query.h"
#include "client/framework/fields/system_fields.h"
#include "client/framework/link_factories/added_items.h"
#include "client/framework/link_factories/bound_factory.h"
#include "client/framework/link_factories/item_classes.h"
#include "client/framework/link_factories/link_entity.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/link_factories/link_targets.h"
#include "client/framework/link_factories/requirement_counters.h"
#include "client/idl/entity_base.h"
#include "platform/automation/safearray.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kDefectType = 2;
// The factory's group of virtual fields.
constexpr int kVirtualGroup = 3;
constexpr LONG kBugNotFound = 10750;
// What a requirement is told when its count of defect links changed.
constexpr LONG kLinkCountChanged = 7;

}  // namespace

// The row's name fixes the target type for the object's whole life: CBug2OthersLinkFactory gives
// OTHERS, any other name BUG. As the member is const, TargetType can return it without the lock.
CLinkFactory::CLinkFactory(const FactoryClass& row)
    : CQvBaseFactory<ILinkFactory>(row),
      targetType_(row.name == u"CBug2OthersLinkFactory" ? u"OTHERS" : u"BUG") {}

HRESULT CLinkFactory::InitializeLinkFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                            const CBstr& ownerTable, const CRemApiLinkXPtr& link) {
  const ScopedLock guard(this);
  const VARIANT& key = Referred(ownerKey);
  // A number is the id itself; any other key is turned into text and the id is read from that. It
  // is kept here because listing, posting and get_Owner all need the bare number.
  ownerId_ = key.vt == VT_I4 ? key.lVal : CExtensibleID::GetIdFromText(CBstr(CBstr::FromVariant(key)));
  ownerTable_ = ownerTable;
  const auto held = UserSessionOf(link);
  // A key text can be built only from a number, a table name and a session. If one of them is
  // lacking, the base gets the key as it was given.
  if (key.vt != VT_I4 || ownerTable.IsEmpty() || !held) {
    return InitializeFactory(ownerTypeCode, key, ownerIsVirtual, link);
  }
  // An owner given by its number is named by the key text of the owner
  // itself (a defect's links to others with the mark a defect gives its
  // own key): the base would name it in the LINK table, where the owners of
  // every table and both directions of a defect's links share one key, and
  // so one another's cached lists.
  const CQvUserSession& session = *held;
  CBstr text = CExtensibleID(session.DomainName(), session.ProjectName(), key.lVal, ownerTable).ToString();
  // For defect 12 the text is the key of BUG 12 with this mark after it. KeyToText and
  // CLinkEntity::AttachOwner find the mark again by searching for "~~", so its first two
  // characters must stay.
  if (targetType_ == u"OTHERS") text += u"~~BUG2OTHERLINK";
  return BindToOwnerText(*this, ownerTypeCode, text, ownerIsVirtual, link);
}

HRESULT CLinkFactory::get_Owner(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Owner", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CRemApiLinkXPtr link;
  LONG ownerId = -1;
  {
    // The link and the id are copied together under the lock, which is let go before the lookup so
    // that it is not held during that call.
    const ScopedLock guard(this);
    link = link_;
    ownerId = ownerId_;
  }
  // The owner's type is the code the owner bound the factory with: the
  // owner's table is a name, not a number.
  CComPtr<IDispatch> owner;
  if (SUCCEEDED(link.GetItemByTypeAndId(GetOwnerTypeCode(), ownerId, &owner))) *pVal = owner.Detach();
  return S_OK;
}

HRESULT CLinkFactory::get_FullLinkage(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const ScopedLock guard(this);
  *pVal = fullLinkage_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLinkFactory::put_FullLinkage(VARIANT_BOOL value) {
  const ScopedLock guard(this);
  // VARIANT_TRUE is -1, so a caller that passes 1 turns the full linkage off.
  fullLinkage_ = value == VARIANT_TRUE;
  // The owner's cached lists were read with or without the full linkage:
  // the next list is read as now asked for.
  CBaseFactory::RemoveCachedList(CBstr(u"[empty]"));
  return S_OK;
}

HRESULT CLinkFactory::Fields(IList** fields) {
  if (Row().name != u"CAll2BugLinkFactory") return CBaseFactory::Fields(fields);
  if (!fields) return E_POINTER;
  *fields = nullptr;
  const ScopedLock guard(this);
  if (!project_) return Fail(1021, u"Not connected to a project.");
  std::shared_ptr<CSystemFields> metadata;
  // The store takes its own lock; the metadata may be made here, which
  // may load the customization.
  metadata = std::dynamic_pointer_cast<CSystemFields>(project_->SystemFields(link_));
  // A null pointer and metadata of another class both come out of the cast as null, so both end in
  // this error.
  if (!metadata) return Fail(5010, u"Invalid project data pointer.");
  return metadata->CreateFieldsList(CBstr(u"BUG_LINK"), fields, link_);
}

HRESULT CLinkFactory::FillQvFields() {
  const ScopedLock guard(this);
  // The base fills its own sets first; the calls below then add the defect columns to group 0 and
  // to the virtual group. The first failure stops the filling.
  HRESULT hr = CQvBaseFactory<ILinkFactory>::FillQvFields();
  if (FAILED(hr)) return hr;
  using Record = qv::fields::FieldQueryRecord;
  const std::pair<CBstr, CBstr> defects{u"SF_TABLE_NAME", u"BUG"};
  const std::pair<CBstr, CBstr> virtualField{u"SF_IS_VIRTUAL", u"Y"};
  if (Row().name != u"CAll2BugLinkFactory") {
    return FillQvFieldsAt(kVirtualGroup, qv::fields::MakeFieldQuery({Record{defects, virtualField}}));
  }
  // A list of links shows the linked defects' fields, but neither their
  // attachment flag nor their version stamp.
  const std::pair<CBstr, CBstr> notAttachment{u"SF_COLUMN_NAME", u"!BG_ATTACHMENT"};
  const std::pair<CBstr, CBstr> notStamp{u"SF_COLUMN_NAME", u"!BG_BUG_VER_STAMP"};
  // Each record is one set of conditions: the first picks system columns that are not virtual, the
  // second picks active columns that are not system ones. A value with "!" in front excludes the
  // column of that name.
  const CBstr active = qv::fields::MakeFieldQuery(
      {Record{defects, {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, notAttachment, notStamp},
       Record{defects, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}}});
  if (FAILED(hr = FillQvFieldsAt(0, active))) return hr;
  return FillQvFieldsAt(kVirtualGroup, qv::fields::MakeFieldQuery({Record{defects, virtualField, notAttachment, notStamp}}));
}

HRESULT CLinkFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  if (const LinkItemClass* links = LinkItems()) return links->makeEntity(binding, Link(), item);
  // A failed allocation becomes a result code here, like the other failures of this method,
  // instead of leaving it as an exception.
  try {
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::make_shared<CLinkEntity>(binding)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CLinkFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  // The same test as in CreateItemObject, so an installed class wraps the entities it made itself.
  // The pointer is read anew on each call, so the class must be installed before a factory makes
  // items.
  if (const LinkItemClass* links = LinkItems()) return links->wrap(*this, entity, item);
  return CQvBaseFactory<ILinkFactory>::CreateItemCOMWrapper(std::move(entity), item);
}

HRESULT CLinkFactory::KeyToText(const VARIANT& keyIn, CBstr& text) {
  // A reference to a variant is followed one level, so a number passed that way is still treated
  // as a number. With a null pointer inside, the variant is used as it stands.
  const VARIANT& key = keyIn.vt == (VT_BYREF | VT_VARIANT) && keyIn.pvarVal ? *keyIn.pvarVal : keyIn;
  if (key.vt != VT_I4) return CQvBaseFactory<ILinkFactory>::KeyToText(key, text);
  CBstr ownerText;
  GetOwnerKeyText(ownerText);
  const std::unique_ptr<CExtensibleID> owner = CExtensibleID::Parse(ownerText);
  // Before the factory is bound there is no owner to name.
  if (!owner) return CQvBaseFactory<ILinkFactory>::KeyToText(key, text);
  const int mark = ownerText.Find(u"~~");
  const std::u16string suffix = mark < 0 ? std::u16string() : std::u16string(ownerText.View().substr(mark));
  // The owner's text has to be taken before SetId and SetType, which turn this same object into
  // the link's key. For link 77 of requirement 5 the result is the key of LINK 77, then "|", then
  // the key of REQ 5. It must match CLinkEntity::GetKeyText, or one link would go by two keys.
  const std::u16string ownerKey(owner->ToString().View());
  owner->SetId(key.lVal);
  owner->SetType(TableName());
  text = CBstr(std::u16string(owner->ToString().View()) + u'|' + ownerKey + suffix);
  return S_OK;
}

HRESULT CLinkFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  // The template's set-up comes first, so that AttachOwner, which asks whether the item is virtual
  // and may write its fields, meets an item that is already set up.
  const HRESULT hr = CQvBaseFactory<ILinkFactory>::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  auto* entity = dynamic_cast<CLinkEntity*>(&item);
  // An item that is not a CLinkEntity, as one from an installed class may be, keeps just the
  // template's set-up.
  if (!entity) return S_OK;
  const ScopedLock guard(this);
  CBstr owner;
  GetOwnerKeyText(owner);
  entity->AttachOwner(owner, targetType_);
  return S_OK;
}

HRESULT CLinkFactory::FetchList(FetchListParams& params) {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* defects = types ? types->FindByNumber(kDefectType) : nullptr;
  // The limit is the chunk size of defects, whichever class this factory is. Without the type
  // table or its defect entry, the default of EntityTypeInfo is used.
  const LONG limit = defects ? defects->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize;

  CFrec request;
  std::map<LONG, CBstr> levels;
  const bool grouped = BuildListRequest(params.filter, params.fields, limit, request, levels);
  {
    // The owner's values and the linkage flag are read under one lock, so the request cannot mix
    // old and new ones; the lock is gone before the server is called.
    const ScopedLock guard(this);
    request.AddLong(u"SOURCE_ID", ownerId_);
    request.Add(u"SOURCE_TYPE", ownerTable_);
    request.Add(u"TARGET_TYPE", targetType_);
    // Only a requirement's links have a full linkage to ask for.
    if (fullLinkage_ && qv::text::EqualsNoCase(ownerTable_.View(), u"REQ")) request.Add(u"FULL_LINKAGE", u"Y");
  }
  CBstr answer;
  const HRESULT hr = CallServer(&IQvServerApi::GetLinkValue, request, answer);
  if (FAILED(hr)) return hr;
  CFillFieldsParams fill(params, answer);
  fill.groupingRequested = grouped;
  fill.groupingFields = std::move(levels);
  return ReadListAnswer(fill);
}

HRESULT CLinkFactory::Send(CProjectEntityServer::FetchMember member, const CFrec& request, CBstr& answer) {
  const CRemApiLinkXPtr link = Link();
  try {
    IQvServerApi* server = link.operator->();
    // A request that already has a text is sent with it; otherwise the text is written now from
    // its values.
    const qv::core::InText sent(request.GetText().IsEmpty() ? request.WriteText() : request.GetText());
    qv::core::OutText received;
    // A failed result is thrown, so that the handler below deals with it in one place.
    qv::ThrowIfFailed((server->*member)(sent, received.Out()));
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    // Only the low 16 bits are compared, so the severity and facility bits do not matter: 10750 is
    // 0x29FE, and 0x800429FE matches as well.
    if ((static_cast<ULONG>(error.Error()) & 0xFFFF) == kBugNotFound) return Fail(kBugNotFound, u"The bug is not found.");
    return Fail(error);
  }
}

// Tries the forms of the data in turn: an array of variants, an object, then a plain value. The
// flag single is set just for a lone defect or value, so an array with one element still makes
// AddLinksTo answer with a list. After a failure targets may hold the ids read so far, and the
// caller has to drop them.
HRESULT CLinkFactory::CollectTargets(const VARIANT& given, std::vector<LONG>& targets, bool& single) {
  const VARIANT& data = Referred(given);
  single = false;
  const VARTYPE arrayOfVariants = VT_ARRAY | VT_VARIANT;
  if (data.vt == arrayOfVariants || data.vt == (arrayOfVariants | VT_BYREF)) {
    // A by-reference array has one more pointer to follow, and either pointer may be null.
    SAFEARRAY* array = data.vt & VT_BYREF ? (data.pparray ? *data.pparray : nullptr) : data.parray;
    if (!array) return E_INVALIDARG;
    LONG low = 0, high = -1;
    HRESULT hr = S_OK;
    if (FAILED(hr = SafeArrayGetLBound(array, 1, &low)) || FAILED(hr = SafeArrayGetUBound(array, 1, &high))) return hr;
    // Both bounds are inclusive and come from the array, which need not start at 0: bounds 1 and 3
    // give three ids. An empty array has its upper bound below the lower one, so the loop does not
    // run and no target is added.
    for (LONG i = low; i <= high; ++i) {
      VARIANT element;
      VariantInit(&element);
      hr = SafeArrayGetElement(array, &i, &element);
      LONG id = -1;
      if (SUCCEEDED(hr)) {
        if (IUnknown* object = ObjectIn(element)) {
          hr = EntityIdOf(object, id);
          // E_NOINTERFACE means that the object is not an entity; it is replaced by an error with
          // a text the caller can read. Other failures pass through unchanged.
          if (hr == E_NOINTERFACE) hr = Fail(5100, u"Invalid object has been passed.");
        } else {
          hr = VariantChangeType(&element, &element, 0, VT_I4);
          if (SUCCEEDED(hr)) id = element.lVal;
        }
      }
      // The element is a copy that may own a text or an object reference, so it is released before
      // the result is tested, on failure too.
      VariantClear(&element);
      if (FAILED(hr)) return hr;
      targets.push_back(id);
    }
    return S_OK;
  }
  if (IUnknown* object = ObjectIn(data)) {
    LONG id = -1;
    // A defect is linked to itself; anything else must be a list of them.
    if (IsDefect(object)) {
      const HRESULT hr = EntityIdOf(object, id);
      if (FAILED(hr)) return hr == E_NOINTERFACE ? Fail(5100, u"Invalid object has been passed.") : hr;
      targets.push_back(id);
      single = true;
      return S_OK;
    }
    CComPtr<IList> list;
    if (FAILED(object->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list))) || !list) {
      return Fail(1970, u"Invalid object has been passed.");
    }
    LONG count = 0;
    HRESULT hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
    // Items of the list are counted from 1, so the last index is count itself.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      hr = list->get_Item(i, &item);
      if (SUCCEEDED(hr)) {
        hr = EntityIdOf(ObjectIn(item), id);
        if (hr == E_NOINTERFACE) hr = Fail(5100, u"Invalid object has been passed.");
      }
      VariantClear(&item);
      if (FAILED(hr)) return hr;
      targets.push_back(id);
    }
    return S_OK;
  }
  VARIANT text;
  VariantInit(&text);
  // Going through text lets the number 12 and the text "12" take the same path to the id.
  if (FAILED(VariantChangeType(&text, &data, 0, VT_BSTR))) {
    VariantClear(&text);
    return E_FAIL;
  }
  targets.push_back(StrToLong(CBstr(CBstr::FromVariant(text)).View()));
  VariantClear(&text);
  single = true;
  return S_OK;
}

HRESULT CLinkFactory::AcceptNewItem(IDispatch* item) {
  CComPtr<IBaseField> entity;
  // The query only proves that the item is an entity object; the reference it yields is dropped on
  // return.
  if (!item || FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity))) || !entity) {
    return Fail(5100, u"Invalid object has been passed.");
  }
  return S_OK;
}

// Runs in a fixed order: the adding event, the targets, one request for all of them, then the
// result. A refusal by an event handler or a bad target thus ends the call before anything is
// posted.
HRESULT CLinkFactory::AddLinksTo(const VARIANT& data, IDispatch** item) {
  const CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Fail(1800, u"This method is disabled by event handler.");
  }
  std::vector<LONG> targets;
  bool single = false;
  HRESULT hr = CollectTargets(data, targets, single);
  if (FAILED(hr)) return hr;

  CFrec request;
  {
    const ScopedLock guard(this);
    // Each target adds its part to the same request, in the order the caller gave. Three defects
    // therefore cost one server call.
    for (const LONG target : targets) BuildLinkPayload(ownerId_, ownerTable_, target, request);
  }
  CBstr answer;
  if (FAILED(hr = Send(&IQvServerApi::PostLink, request, answer))) return hr;

  if (single) {
    CFrec made(answer);
    // The answer has to be moved to its first record before the id can be read from it.
    made.ReadRecord();
    const LONG id = made.GetLong(u"ID");
    // Neither 0 nor -1 is accepted as a new link's id, so such an answer fails here and not later
    // in the fetch.
    if (id == 0 || id == -1) return Fail(1421, u"Server failed to create requested object");
    return HandOutAddedByTextKey(*this, id, item);
  }

  // Several defects: a list of the new links, made from the answer's ids.
  CComPtr<IList> list;
  // An empty answer names no new links, so MakeList is called without fetch parameters.
  if (answer.IsEmpty()) {
    hr = MakeList(CBstr(u"[empty]"), nullptr, &list);
  } else {
    FetchListParams made(CBstr(u"[empty]"), CBstr());
    CFrec records(answer);
    while (records.ReadRecord() == 1) {
      VARIANT key;
      VariantInit(&key);
      key.vt = VT_I4;
      key.lVal = records.GetLong(u"ID");
      made.keys.push_back(key);
      // This runs parallel to keys, so each key needs its entry: the ids 7 and 9 give two keys and
      // two true values.
      made.inFilter.push_back(true);
    }
    hr = MakeList(CBstr(u"[empty]"), &made, &list);
  }
  if (FAILED(hr)) return hr;
  // The query takes a reference for the caller, while the local pointer gives up its own on
  // return.
  return list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(item));
}

HRESULT CLinkFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  // AddLinksTo is reached only with data that is neither null nor empty. It may throw, for
  // instance when the vector of targets cannot grow, because AddOrPostItem runs it inside
  // FailOnThrow.
  return AddOrPostItem(*this, ItemData, pItem,
                       [this](const VARIANT& data, IDispatch** item) { return AddLinksTo(data, item); });
}

HRESULT CLinkFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  // The deletion is sent from this step, through the callback, and the request goes along by
  // reference. AfterRemoveItems reads LINK_COUNT from the request it is given.
  return SendCountedRemoval(*this, ids, request,
                            [this](const CFrec& sent, CBstr& answer) { return CallServer(&IQvServerApi::DeleteLink, sent, answer); });
}

HRESULT CLinkFactory::AfterRemoveItems(const CBstr&, const CBstr&, CFrec& request) {
  return TellRequirementCounters(*this, request, u"LINK_COUNT", kLinkCountChanged);
}

HRESULT CreateLinkFactory(std::u16string_view className, LONG ownerTypeCode, const VARIANT& ownerKey,
                          bool ownerIsVirtual, const CBstr& ownerTable, const CRemApiLinkXPtr& link,
                          IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(className);
  // Finding a row is not enough: the constructor would take any other class name as a factory with
  // the target BUG, so the two names are checked here.
  if (!row || (className != u"CAll2BugLinkFactory" && className != u"CBug2OthersLinkFactory")) return E_INVALIDARG;
  return MakeBoundFactory<ILinkFactory, CLinkFactory>(
      *row,
      [&](CLinkFactory& made) {
        // Capturing by reference works because MakeBoundFactory calls this before it returns. If
        // the binding fails, the new object is released and the caller's pointer stays null.
        return made.InitializeLinkFactory(ownerTypeCode, ownerKey, ownerIsVirtual, ownerTable, link);
      },
      factory);
}
