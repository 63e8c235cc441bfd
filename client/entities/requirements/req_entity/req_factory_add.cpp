// Creation, removal and moves of requirements: each goes to the server at
// once, and the requirements whose child count or order it changed are
// told (events 1, 2, 10, 12) with no lock of the factory held.
#include <optional>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/framework/factory_template/added_item.h"
#include "platform/automation/safearray.h"
#include "platform/errors/com_error.h"
#include "platform/system/debug_output.h"

namespace qv::requirements {
namespace {

// The LONG constants are error codes and the UINT ones are the texts reported with them;
// kDuplicateName has no text because it is only compared with the code of a server failure.
// kFieldsChanged is no error but the event number handed to NotifyRequirement.
constexpr LONG kWrongElementCount = 5103;
constexpr UINT kWrongElementCountText = 228;
constexpr LONG kNotCreated = 1421;
constexpr UINT kNotCreatedText = 218;
constexpr LONG kDisabledByHandler = 1800;
constexpr UINT kDisabledByHandlerText = 429;
constexpr LONG kDuplicateName = 2055;
constexpr LONG kBadRemoval = 1365;
constexpr UINT kBadRemovalModeText = 373;
constexpr LONG kRootRemoval = 5100;
constexpr UINT kRootRemovalText = 377;
constexpr LONG kBadObject = 1366;
constexpr UINT kBadObjectText = 235;
constexpr UINT kNotDeletedText = 372;
constexpr LONG kLocked = 10720;
constexpr UINT kLockedText = 250;
constexpr LONG kBadMove = 1367;
constexpr UINT kBadMoveText = 652;
constexpr LONG kFieldsChanged = 12;

// Unwraps one level of VT_BYREF | VT_VARIANT and leaves other values, a by-reference number
// included, as they are. The result refers into the argument and must not outlive it.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

bool IsEmpty(const VARIANT& value) { return Referred(value).vt == VT_EMPTY; }

// The elements of an array argument (one or two), or the value itself.
// A count outside 1..2 is kWrongElementCount.
struct ArrayArgument {
  // Kept next to its lower bound so that AddItem can write a corrected father back into the first
  // element. The destructor leaves the array itself alone.
  SAFEARRAY* array = nullptr;
  LONG lower = 0;
  std::vector<VARIANT> elements;
  ~ArrayArgument() {
    // SafeArrayGetElement hands out copies, so strings or objects inside the elements belong to
    // this struct and are released here.
    for (VARIANT& element : elements) VariantClear(&element);
  }
};

// S_FALSE: not an array; kBadCount: not one or two elements (the caller's
// 228).
constexpr HRESULT kBadCount = 2;

// S_FALSE and kBadCount are both success codes, so FAILED lets them through: a caller has to test
// FAILED, then kBadCount, and only then take S_OK to mean an array. After a failure part way, the
// elements already read are still cleared by the destructor of out.
HRESULT ReadArray(const VARIANT& data, ArrayArgument& out) {
  const VARIANT& value = Referred(data);
  if ((value.vt & VT_ARRAY) == 0) return S_FALSE;
  HRESULT hr = GetVariantSafeArray(value, &out.array);
  if (FAILED(hr)) return hr;
  LONG upper = -1;
  if (FAILED(hr = SafeArrayGetLBound(out.array, 1, &out.lower)) ||
      FAILED(hr = SafeArrayGetUBound(out.array, 1, &upper))) {
    return hr;
  }
  // Both bounds are inclusive: 0..1 gives 2 elements, 1..1 gives 1, and an empty array with bounds
  // 0..-1 gives 0 and is refused.
  const LONG count = upper - out.lower + 1;
  if (count < 1 || count > 2) return kBadCount;
  for (LONG i = 0; i < count; ++i) {
    LONG index = out.lower + i;
    VARIANT element;
    VariantInit(&element);
    if (FAILED(hr = SafeArrayGetElement(out.array, &index, &element))) return hr;
    out.elements.push_back(element);
  }
  return S_OK;
}

HRESULT ToLong(const VARIANT& value, LONG& number) {
  VARIANT copy;
  VariantInit(&copy);
  // Accepts what OLE Automation can convert, so the text "12" gives 12. On failure number is
  // untouched; the copy needs no clearing because a VT_I4 owns nothing.
  const HRESULT hr = VariantChangeType(&copy, &Referred(value), 0, VT_I4);
  if (FAILED(hr)) return Global::MakeError(hr, u"The value is not a number.", GUID{}, IID_NULL);
  number = copy.lVal;
  return S_OK;
}

// One server call of the factory's link; a COM error is kept as it is.
std::optional<qv::ComError> Send(const CRemApiLinkXPtr& link, HRESULT (IQvServerApi::*member)(BSTR, BSTR*),
                                 const CBstr& request, CBstr& answer) {
  // A failed HRESULT and a ComError thrown on the way both end in the catch, so callers get one
  // form of result: nothing on success, otherwise the error to inspect or pass to Fail.
  try {
    IQvServerApi* server = link.operator->();
    const qv::core::InText sent(request);
    qv::core::OutText received;
    const HRESULT hr = (server->*member)(sent, received.Out());
    // A server that made the item under another name (2055) still answers
    // with it: the answer is kept with the failure.
    received.MoveTo(answer);
    qv::ThrowIfFailed(hr);
    return std::nullopt;
  } catch (const qv::ComError& error) {
    return error;
  }
}

// Keeps the low 16 bits, where the code sits: 0x80040807 gives 0x0807, which is 2055. The step
// through ULONG keeps the sign of a failed HRESULT out of the result.
LONG Code(HRESULT hr) { return static_cast<LONG>(static_cast<ULONG>(hr) & 0xFFFF); }

}  // namespace

// Takes a father id or an array of father and order: [7, 3] asks for father 7 and order 3, a plain
// 7 for father 7 and the last position. The order of steps matters: argument, handler's veto,
// server post, object handed out, notifications, and last the delayed name error.
HRESULT CReqFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  if (IsEmpty(ItemData)) return E_INVALIDARG;
  // A new requirement the caller posts later: the template's own.
  if (Referred(ItemData).vt == VT_NULL) return CQvBaseFactory::AddItem(Referred(ItemData), pItem);
  return FailOnThrow([&]() -> HRESULT {
    // Comes before the post, so the list cache is invalidated even when the server then refuses
    // the requirement.
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    LONG father = 0;
    LONG order = kPositionLast;
    ArrayArgument array;
    hr = ReadArray(ItemData, array);
    if (FAILED(hr)) return hr;
    if (hr == kBadCount) return ReqError(kWrongElementCount, kWrongElementCountText);
    const bool isArray = hr == S_OK;
    if (FAILED(hr = ToLong(isArray ? array.elements[0] : ItemData, father))) return hr;
    if (isArray && array.elements.size() > 1 && FAILED(hr = ToLong(array.elements[1], order))) return hr;
    // A negative father such as -1 goes to the server as kRootReqId, while the caller's own
    // variant is set to 0 if it is an array or one of the two by-reference forms. A plain by-value
    // argument has nothing to write back to.
    if (father < 0) {
      // Below the root; the caller's argument says so too.
      father = kRootReqId;
      VARIANT zero;
      VariantInit(&zero);
      zero.vt = VT_I4;
      zero.lVal = 0;
      if (isArray) {
        LONG index = array.lower;
        SafeArrayPutElement(array.array, &index, &zero);
      } else if (ItemData.vt == (VT_BYREF | VT_I4) && ItemData.plVal) {
        *ItemData.plVal = 0;
      } else if (ItemData.vt == (VT_BYREF | VT_VARIANT) && ItemData.pvarVal) {
        VariantCopy(ItemData.pvarVal, &zero);
      }
    }
    const CRemApiLinkXPtr link = Link();
    // The handler sees ItemData after the rewrite above, and its refusal stops the call before
    // anything exists on the server.
    if (link.NotifyAddingItem(TableName(), ItemData) == VARIANT_FALSE) {
      return ReqError(kDisabledByHandler, kDisabledByHandlerText);
    }
    CFrec request;
    request.AddLong(u"FATHERID", father);
    request.AddLong(u"ORDER", order);
    CBstr answer;
    std::optional<qv::ComError> delayed;
    if (auto failed = Send(link, &IQvServerApi::PostReq, request.WriteText(), answer)) {
      if (Code(failed->Error()) != kDuplicateName) {
        const std::string text = "[Zeph] CReqFactory::AddItem - failed to post new requirement item - " +
                                 std::to_string(Code(failed->Error()));
        OutputDebugStringA(text.c_str());
        return Fail(*failed);
      }
      // The server made the requirement under another name: the object is
      // handed out, and the call then reports why its name changed.
      OutputDebugStringA(
          "[Zeph] CReqFactory::AddItem - Duplicate req name was given. This is not error, req created with another "
          "name.");
      delayed = failed;
    }
    CFrec read(answer);
    read.ReadRecord();
    const LONG id = read.GetLong(u"ID");
    // This holds for a delayed duplicate name as well: without a usable id there is no object to
    // hand out, and kNotCreated takes the place of the delayed error.
    if (id == 0 || id == -1) return ReqError(kNotCreated, kNotCreatedText);
    hr = HandOutAddedItem(link, TableName(), pItem, [&](IDispatch** made) { return get_Item(IdKey(id), made); });
    if (FAILED(hr)) return hr;
    bool told = false;
    HRESULT last = hr;
    // The root is not told of a new child. When more than one notification is made, the result of
    // the last one becomes the result of the call.
    if (father != kRootReqId) {
      last = NotifyRequirement(father, kSonAdded, CBstr(u"1"));
      told = true;
    }
    bool movedTold = false;
    const HRESULT moved = NotifyMoved(read, movedTold);
    if (movedTold) {
      last = moved;
      told = true;
    }
    if (delayed) {
      // A COM caller takes nothing from a failed call: the requirement stays
      // on the server and in the lists, and no reference is handed out to
      // leak.
      CComPtr<IDispatch> dropped;
      // Attach takes over the reference already in *pItem without adding one, so leaving this
      // block releases it exactly once.
      dropped.Attach(*pItem);
      *pItem = nullptr;
      OutputDebugStringA("[Zeph] CReqFactory::AddItem - delayed COM error is handled now");
      const std::u16string description = delayed->Description();
      return Global::MakeQvError(Code(delayed->Error()), description.c_str(),
                                 FieldType() ? FieldType()->typeGuid : GUID{}, IReqFactory::kIid);
    }
    return told ? last : hr;
  });
}

// The key may be an array of id and mode, an object of the requirement, or a value that converts
// to its id; the last two leave mode at 0. All three forms end with both object and id set, which
// the checks before the server call need.
HRESULT CReqFactory::RemoveItem(VARIANT ItemKey) {
  const CLogRecord trace = WrapperTrace("RemoveItem", this);
  if (IsEmpty(ItemKey)) return E_INVALIDARG;
  return FailOnThrow([&]() -> HRESULT {
    LONG id = -1;
    LONG mode = 0;
    CComPtr<IDispatch> object;
    ArrayArgument array;
    HRESULT hr = ReadArray(ItemKey, array);
    if (FAILED(hr)) return hr;
    if (hr == kBadCount) return ReqError(kWrongElementCount, kWrongElementCountText);
    const VARIANT& value = Referred(ItemKey);
    if (hr == S_OK) {
      if (FAILED(hr = ToLong(array.elements[0], id))) return hr;
      if (array.elements.size() > 1 && FAILED(hr = ToLong(array.elements[1], mode))) return hr;
      VARIANT key;
      VariantInit(&key);
      key.vt = VT_I4;
      key.lVal = id;
      if (FAILED(hr = get_Item(key, &object))) return hr;
    } else if (value.vt == VT_DISPATCH) {
      if (!value.pdispVal) return ReqError(kBadObject, kBadObjectText);
      object = CComPtr<IDispatch>(value.pdispVal);
      CComPtr<IBaseField> field;
      if (FAILED(hr = object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
        return ReqError(kBadObject, kBadObjectText);
      }
      VARIANT own;
      VariantInit(&own);
      if (FAILED(hr = field->get_ID(&own))) return hr;
      hr = ToLong(own, id);
      VariantClear(&own);
      if (FAILED(hr)) return hr;
    } else {
      if (FAILED(hr = get_Item(value, &object))) return hr;
      if (FAILED(hr = ToLong(value, id))) return hr;
    }
    // Accepts 4 and 8 alone, both together as 12, or neither; a value such as 1 or 5 is refused
    // before the server is asked.
    if (mode != 0 && mode != 4 && mode != 8 && mode != 12) return ReqError(kBadRemoval, kBadRemovalModeText);
    if (id == kRootReqId) return ReqError(kRootRemoval, kRootRemovalText);
    if (FAILED(hr = CheckCanRemoveItem(object.get(), TableName()))) return hr;

    // Read while the requirement still exists, since its father is told only after the deletion.
    // It stays -1 when the field cannot be read or is no number, and then no father is told.
    LONG father = -1;
    if (CComPtr<IBaseField> field; SUCCEEDED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
      VARIANT value;
      VariantInit(&value);
      BSTR column = CBstr(u"RQ_FATHER_ID").AllocSysString();
      if (SUCCEEDED(field->get_Field(column, &value)) && FAILED(ToLong(value, father))) father = -1;
      SysFreeString(column);
      VariantClear(&value);
    }
    object = CComPtr<IDispatch>();

    CFrec request;
    request.AddLong(u"IDS", id);
    request.AddLong(u"MODE", mode);
    CBstr answer;
    if (auto failed = Send(Link(), &IQvServerApi::DeleteReq, request.WriteText(), answer)) return Fail(*failed);
    CFrec read(answer);
    read.ReadRecord();
    // A locked requirement is reported inside an answer that counts as a success, so this has to
    // be looked at before the id.
    const CBstr lockedBy = read.Get(u"LockedBy");
    if (!lockedBy.IsEmpty()) {
      return Global::MakeFormatQvError(kLocked, kLockedText, lockedBy.Str().c_str(), nullptr);
    }
    const LONG removed = read.GetLong(u"ID");
    if (removed == 0 || removed == -1) return ReqError(kBadObject, kNotDeletedText);
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    // The cached item goes only after the server has confirmed the removal; a refusal above leaves
    // it in place.
    if (FAILED(hr = UncacheItem(key))) return hr;
    bool told = false;
    HRESULT last = S_OK;
    if (father != -1 && father != -2) {
      last = NotifyRequirement(father, kSonRemoved, CBstr(u"1"));
      told = true;
    }
    bool movedTold = false;
    const HRESULT moved = NotifyMoved(read, movedTold);
    if (movedTold) {
      last = moved;
      told = true;
    }
    return told ? last : S_OK;
  });
}

// All moves travel in one server call, and the answer is then read record by record to tell the
// requirements concerned. "5,6" with "1,2" asks for 5 at order 1 and 6 at order 2, both under
// NewParentId.
HRESULT CReqFactory::MoveRequirements(BSTR reqIDs, BSTR NewPositions, LONG NewParentId) {
  const CLogRecord trace = WrapperTrace("MoveRequirements", this);
  return FailOnThrow([&]() -> HRESULT {
    // Empty text gives no parts, but empty pieces inside a text are kept: "5,,7" gives three
    // parts. So an id and its position stay paired by index.
    const auto split = [](std::u16string_view text) {
      std::vector<CBstr> parts;
      if (text.empty()) return parts;
      std::size_t from = 0;
      for (;;) {
        const std::size_t comma = text.find(u',', from);
        parts.emplace_back(text.substr(from, comma == std::u16string_view::npos ? comma : comma - from));
        if (comma == std::u16string_view::npos) break;
        from = comma + 1;
      }
      return parts;
    };
    const std::vector<CBstr> ids = split(reqIDs ? std::u16string_view(reqIDs) : std::u16string_view());
    const std::vector<CBstr> positions =
        split(NewPositions ? std::u16string_view(NewPositions) : std::u16string_view());
    if (ids.size() != positions.size()) return ReqError(kBadMove, kBadMoveText);
    std::u16string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      CFrec record;
      record.Add(u"METHOD", u"MOVE");
      record.Add(u"ID", ids[i]);
      record.AddLong(u"NEW_FATHER", NewParentId);
      record.Add(u"NEW_ORDER", positions[i]);
      record.AddLong(u"UNLOCK", 1);
      text += record.WriteText().Str();
    }
    CBstr answer;
    const std::optional<qv::ComError> failed = Send(Link(), &IQvServerApi::PostReq, CBstr(std::move(text)), answer);
    // The lists kept of the old and the new fathers (and of any filter on
    // the fathers or the orders) no longer hold what the server holds;
    // also after a failure, when some of the moves may have been made.
    CBaseFactory::RemoveCachedList(CBstr(u"[empty]"));
    if (failed) return Fail(*failed);
    CFrec read(answer);
    while (read.ReadRecord() == 1) {
      HRESULT hr = S_OK;
      if (read.Exists(u"FIELDS")) {
        hr = NotifyRequirement(read.GetLong(u"ID"), kFieldsChanged, read.Get(u"FIELDS"));
        if (FAILED(hr)) return hr;
      }
      const LONG oldFather = read.GetLong(u"OLD_FATHER");
      // A move from father 3 to father 9 tells 9 of a gained child and 3 of a lost one. A new
      // order under the same father changes no child count, so both events are skipped.
      if (oldFather != NewParentId) {
        if (FAILED(hr = NotifyRequirement(NewParentId, kSonAdded, CBstr(u"1")))) return hr;
        if (FAILED(hr = NotifyRequirement(oldFather, kSonRemoved, CBstr(u"1")))) return hr;
      }
      bool told = false;
      if (FAILED(hr = NotifyMoved(read, told))) return hr;
    }
    return S_OK;
  });
}

}  // namespace qv::requirements
