// Adding a test: from a null key a new test not yet on the server (the
// template's road); from a name, or an array of name, type, designer and
// folder, a test the server creates at once with PostTest. A name the
// folder already holds is answered by the server with 1055: the factory
// then hands out the test that holds it and returns that error.
#include <optional>
#include <string>
#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/core/text/wide_space.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/factory_template/added_item.h"
#include "client/idl/entity_subtypes.h"
#include "platform/automation/safearray.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kTestCreateError = 1281;
constexpr LONG kTestExists = 1055;
constexpr LONG kInvalidParameter = 5100;
constexpr LONG kUnexpected = 5000;
constexpr UINT kWrongElementCount = 228;
constexpr UINT kCharactersNotAllowed = 237;
constexpr UINT kNotUnderRoot = 410;
constexpr UINT kDisabledByEvent = 429;
constexpr LONG kDisabledByEventError = 1800;
constexpr std::u16string_view kForbidden = u"\\/:\"?'<>|*%";

const VARIANT& Referred(const VARIANT& value) {
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return *value.pvarVal;
  return value;
}

CBstr Trimmed(std::u16string_view text) {
  while (!text.empty() && qv::core::IsWideSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && qv::core::IsWideSpace(text.back())) text.remove_suffix(1);
  return CBstr(text);
}

// The test factory's errors name the test type as their source.
HRESULT FactoryError(LONG code, UINT message, const GUID& source) {
  return Global::MakeQvError(code, message, source, ITestFactory2::kIid);
}

}  // namespace

HRESULT CTestFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  {
    const ScopedLock guard(this);
    adding_ = true;
  }
  struct ClearAdding {
    CTestFactory& factory;
    ~ClearAdding() {
      const ScopedLock guard(&factory);
      factory.adding_ = false;
    }
  } clearAdding{*this};
  try {
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    const VARIANT& data = Referred(ItemData);
    if (data.vt == VT_EMPTY) return E_INVALIDARG;
    // A new test the client fills and posts itself.
    if (data.vt == VT_NULL) return AddItemBody(data, pItem);
    return AddNamedItem(data, pItem);
  } catch (...) {
    if (*pItem) {
      (*pItem)->Release();
      *pItem = nullptr;
    }
    return FailCaught();
  }
}

HRESULT CTestFactory::ReadItemData(const VARIANT& data, CBstr& name, CBstr& type, CBstr& designer, LONG& folder) {
  SAFEARRAY* array = nullptr;
  if ((data.vt & VT_ARRAY) == 0) {
    name = Trimmed(CBstr::FromVariant(data));
    return name.IsEmpty() ? E_INVALIDARG : S_OK;
  }
  HRESULT hr = GetVariantSafeArray(data, &array);
  if (FAILED(hr)) return hr;
  LONG lower = 0, upper = -1;
  if (FAILED(hr = SafeArrayGetLBound(array, 1, &lower)) || FAILED(hr = SafeArrayGetUBound(array, 1, &upper))) {
    return hr;
  }
  const LONG count = upper - lower + 1;
  if (count < 1) return E_INVALIDARG;
  if (count > 4) return FactoryError(kTestCreateError, kWrongElementCount, SourceGuid());
  for (LONG i = 0; i < count; ++i) {
    LONG index = lower + i;
    VARIANT element;
    VariantInit(&element);
    if (FAILED(hr = SafeArrayGetElement(array, &index, &element))) return hr;
    const VARIANT& value = Referred(element);
    switch (i) {
      case 0:
        name = CBstr(CBstr::FromVariant(value));
        break;
      case 1:
        type = CBstr(CBstr::FromVariant(value));
        break;
      case 2:
        designer = CBstr(CBstr::FromVariant(value));
        break;
      default:
        folder = VariantToEntityId(value);
        break;
    }
    VariantClear(&element);
  }
  if (name.IsBlank()) return E_INVALIDARG;
  return S_OK;
}

HRESULT CTestFactory::AddNamedItem(const VARIANT& data, IDispatch** item) {
  CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return FactoryError(kDisabledByEventError, kDisabledByEvent, SourceGuid());
  }
  // The defaults: the factory's folder, the table's default type, the
  // connected user.
  LONG folder = FolderId();
  CBstr type;
  HRESULT hr = GetDefaultSubtypeId(type);
  if (FAILED(hr)) return hr;
  if (!type.IsEmpty()) {
    CComPtr<IDispatch> subtype;
    CComPtr<IEntitySubtype> named;
    if (SUCCEEDED(SubtypeBody(WideArg(type.View()), &subtype)) && subtype &&
        SUCCEEDED(subtype->QueryInterface(IEntitySubtype::kIid, reinterpret_cast<void**>(&named)))) {
      CBstr name;
      if (SUCCEEDED(named->get_Name(name.BstrOut()))) name.CommitBstrOut();
      if (!name.IsEmpty()) type = name;
    }
  }
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  if (!session) return Fail(1021, u"Not connected to a project.");
  CBstr designer = session->UserName();
  CBstr name;
  if (FAILED(hr = ReadItemData(data, name, type, designer, folder))) return hr;

  name = Trimmed(name.View());
  if (name.View().find_first_of(kForbidden) != std::u16string_view::npos) {
    return Global::MakeFormatQvError(kInvalidParameter, kCharactersNotAllowed, CBstr(kForbidden), nullptr);
  }
  const RefPtr<CProjectData> project = Project();
  if (project && folder == project->SubjectId) {
    return FactoryError(kInvalidParameter, kNotUnderRoot, SourceGuid());
  }

  CFrec request;
  request.Add(u"NAME", name);
  request.Add(u"TYPE", type);
  request.Add(u"TESTER", designer);
  if (folder != -1) request.AddLong(u"SUBJECT", folder);
  CBstr answer;
  std::optional<qv::ComError> exists;
  try {
    IQvServerApi* server = link.operator->();
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(server->PostTest(sent, received.Out()));
    received.MoveTo(answer);
  } catch (const qv::ComError& error) {
    if (HRESULT_CODE(error.Error()) != kTestExists) return Fail(error);
    exists = error;
  }
  CFrec read(answer);
  read.ReadRecord();
  LONG id = read.GetLong(u"ID");
  // The server named no id with its refusal: the test that holds the name
  // is the folder's. Without a folder there is no telling which test of
  // that name it meant, so none is handed out.
  if (exists && (id == 0 || id == -1) && folder != -1 && FAILED(hr = FindTestByName(name, folder, id))) return hr;
  if (id == 0 || id == -1) {
    return exists ? Fail(*exists) : FactoryError(kUnexpected, kWrongElementCount, SourceGuid());
  }
  if (FAILED(hr = HandOutAddedItem(link, TableName(), item,
                                   [&](IDispatch** made) { return get_Item(IdKey(id), made); }))) {
    return hr;
  }
  // The existing test is handed out with the server's refusal.
  return exists ? Fail(*exists) : S_OK;
}

HRESULT CTestFactory::FindTestByName(const CBstr& name, LONG folder, LONG& id) {
  id = 0;
  // The name holds none of the characters a condition would read as its
  // own (they are refused above), so quoted it is one value.
  std::u16string filter = u"[Filter]";
  CFrec byName;
  byName.Add(u"ColumnName", u"TS_NAME");
  byName.Add(u"LogicalFilter", CBstr(u"\"" + std::u16string(name.View()) + u"\""));
  filter += byName.WriteText().View();
  CFrec byFolder;
  byFolder.Add(u"ColumnName", u"TS_SUBJECT");
  byFolder.AddLong(u"LogicalFilter", folder);
  filter += byFolder.WriteText().View();
  FetchListParams params(CBstr(filter), GetDefaultFieldsText());
  // The folder posted may be another than the factory's: the lookup asks
  // for that folder alone, without the factory's own. The factory's lock is
  // held across the list so that no other list of the factory goes without
  // its folder meanwhile.
  const ScopedLock guard(this);
  lookingUpPostedFolder_ = true;
  const HRESULT hr = FetchList(params);
  lookingUpPostedFolder_ = false;
  if (FAILED(hr)) return hr;
  if (!params.keys.empty()) id = VariantToEntityId(params.keys.front());
  return S_OK;
}
