// Adding runs: a new one the client fills and posts, or one the server
// makes at once from a name (and tester and location), marked as created
// now so that the client may still cancel it.
#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/core/link/os_info.h"
#include "client/core/link/user_session.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/runs/run_entity.h"
#include "client/entities/test_lab/runs/run_factory.h"
#include "client/framework/factory_template/added_item.h"
#include "client/idl/entity_base.h"
#include "platform/automation/safearray.h"

namespace {

// Adds runs to a factory that has an owner. AddItem drops the list cache and then chooses by the
// item data: VT_NULL goes to the template, VT_EMPTY is refused, and the rest goes to AddOnServer.
// That one asks the connection's sinks, has ReadRunItemData check the texts, posts the request
// with the owner ids and hands out the run under the ID in the server's answer.
constexpr LONG kGlobalFactory = 1002;
constexpr LONG kDisabledByEvent = 1800;
constexpr UINT kDisabledMessage = 429;
constexpr LONG kWrongCount = 1541;
constexpr UINT kWrongCountMessage = 228;
constexpr LONG kNotCreated = 1421;
constexpr UINT kNotCreatedMessage = 218;
constexpr UINT kDefaultLocation = 500;

// One text of the item data: a BSTR, by value or by reference; nothing
// else is read as one.
bool TextOf(const VARIANT& value, CBstr& text) {
  if (value.vt == VT_BSTR) {
    // A null BSTR counts as an empty text, as is usual in COM, and is accepted.
    text = CBstr(value.bstrVal ? value.bstrVal : u"");
    return true;
  }
  if (value.vt == (VT_BSTR | VT_BYREF) && value.pbstrVal) {
    text = CBstr(*value.pbstrVal ? *value.pbstrVal : u"");
    return true;
  }
  return false;
}

}  // namespace

HRESULT ReadRunItemData(const VARIANT& given, const CBstr& user, const CBstr& defaultLocation, RunItemData& read,
                        const GUID& source) {
  read = RunItemData{};
  // The defaults go in first, so an array replaces only what it holds: one text leaves user and
  // default location in place, while an empty second text does replace the tester.
  read.tester = user;
  read.location = defaultLocation;
  const VARIANT& data = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  if (data.vt == (VT_ARRAY | VT_VARIANT) || data.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF)) {
    SAFEARRAY* array = data.vt & VT_BYREF ? (data.pparray ? *data.pparray : nullptr) : data.parray;
    if (!array) return E_INVALIDARG;
    LONG low = 0;
    LONG high = -1;
    HRESULT hr = SafeArrayGetLBound(array, 1, &low);
    if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &high);
    if (FAILED(hr)) return hr;
    // Bounds 1 to 3 give 3. An empty array, 0 to -1, gives 0 and is refused.
    const LONG count = high - low + 1;
    if (count < 1 || count > 3) return Global::MakeQvError(kWrongCount, kWrongCountMessage, source, IBaseFactory::kIid);
    CBstr* const slots[] = {&read.name, &read.tester, &read.location};
    for (LONG i = 0; i < count; ++i) {
      // Counting from the lower bound lets arrays based at 0 or at 1 work: with low 1, the first
      // pass reads element 1.
      LONG index = low + i;
      VARIANT element;
      VariantInit(&element);
      if (FAILED(hr = SafeArrayGetElement(array, &index, &element))) return hr;
      // Each element is checked: an object or a number is no name.
      const bool text = TextOf(element, *slots[i]);
      // SafeArrayGetElement made a copy, which has to be freed before either way out.
      VariantClear(&element);
      if (!text) return E_INVALIDARG;
    }
    read.fromArray = true;
    return S_OK;
  }
  // A single text sets the name alone, and fromArray stays false.
  return TextOf(data, read.name) ? S_OK : E_INVALIDARG;
}

HRESULT CRunFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (OwnerIds().test == -1) return Fail(kGlobalFactory, u"Can not add run to global RunFactory.");
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    // The cache goes before the data is looked at, so a refused add has dropped it too.
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    const VARIANT& data = ItemData.vt == (VT_BYREF | VT_VARIANT) && ItemData.pvarVal ? *ItemData.pvarVal : ItemData;
    if (data.vt == VT_EMPTY) return E_INVALIDARG;
    // A new run the client fills and posts; the template asks the
    // connection's sinks about it.
    if (data.vt == VT_NULL) return AddItemBody(data, pItem);
    // The unresolved ItemData can be passed on because ReadRunItemData follows the reference
    // itself.
    return AddOnServer(ItemData, pItem);
  });
}

HRESULT CRunFactory::AddOnServer(const VARIANT& data, IDispatch** item) {
  CRemApiLinkXPtr link = Link();
  // The sinks are asked before anything is read or sent; VARIANT_FALSE from them stops the add.
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Global::MakeQvError(kDisabledByEvent, kDisabledMessage, SourceGuid(), IBaseFactory::kIid);
  }
  const auto session = UserSessionOf(link);
  const CBstr user = session ? CBstr(session->UserName()) : CBstr();
  RunItemData read;
  HRESULT hr = ReadRunItemData(data, user, CBstr(qv::core::LoadStringResource(kDefaultLocation)), read, SourceGuid());
  if (FAILED(hr)) return hr;
  const Owner owner = OwnerIds();
  CFrec request;
  request.AddLong(u"TESTKEY", owner.test);
  request.AddLong(u"TESTSET", owner.testSet);
  request.AddLong(u"TEST_INSTANCE", owner.instance);
  request.Add(u"NAME", read.name);
  // Both branches send the same two fields; only their order in the record differs.
  if (read.fromArray) {
    request.Add(u"TESTER", read.tester);
    request.Add(u"LOCATION", read.location);
  } else {
    request.Add(u"LOCATION", read.location);
    request.Add(u"TESTER", read.tester);
  }
  CBstr os;
  if (FAILED(hr = GetOsInfoRecord(os))) return hr;
  request.Add(u"NEW_VALUES", os);
  CBstr answerText;
  if (FAILED(hr = CallServer(&IQvServerApi::PostRun, request, answerText))) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  // A missing ID reads as 0, and 0 and -1 both mean that no run was made.
  const LONG id = answer.Exists(u"ID") ? StrToLong(answer.Get(u"ID").View()) : 0;
  if (id == 0 || id == -1) return Global::MakeQvError(kNotCreated, kNotCreatedMessage, SourceGuid(), IBaseFactory::kIid);
  return HandOutAddedItem(link, TableName(), item, [&](IDispatch** added) {
    // The run is fetched by its new ID and then marked. If either step fails, HandOutAddedItem
    // gets the error.
    HRESULT found = ItemBody(IdKey(id), added);
    if (FAILED(found)) return found;
    CComPtr<IBaseField> field;
    if (FAILED(found = (*added)->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return found;
    BSTR mark = SysAllocString(u"IS_CREATED_NOW");
    VARIANT empty;
    VariantInit(&empty);
    // The field's name is the whole mark; its value is left VT_EMPTY.
    found = field->put_Field(mark, empty);
    SysFreeString(mark);
    return found;
  });
}
