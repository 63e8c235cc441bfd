// The defect factory: its faces, how its items are made and set up, what
// its lists ask for, the removal and the change sets it tells, and the
// search for defects similar to a text.
#include "client/entities/defects/bugs/bug_factory.h"

#include <new>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/text/value_text.h"
#include "client/entities/defects/bugs/bug.h"
#include "client/entities/defects/bugs/bug_entity.h"
#include "client/entities/defects/bugs/similar_bugs.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "platform/errors/com_error.h"

namespace qv::defects {
namespace {

constexpr char16_t kClass[] = u"CBugFactory";
constexpr LONG kChangeType = 15;
constexpr LONG kDefectUnlinked = 2;

HRESULT MakeBugFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IBugFactory2, CBugFactory>>(row, factory);
}

}  // namespace

IUnknown* CBugFactory::OwnFaceFor(REFIID iid) {
  if (iid == IBugFactory2::kIid || iid == IBugFactory::kIid || iid == IBaseFactoryEx::kIid) {
    return static_cast<IBugFactory2*>(static_cast<IDispatchImpl<IBugFactory2>*>(this));
  }
  return nullptr;
}

HRESULT CBugFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IBugFactory2::kIid || riid == IBugFactory::kIid || riid == IBaseFactoryEx::kIid) return S_OK;
  return Base::InterfaceSupportsErrorInfo(riid);
}

HRESULT CBugFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeLinkedItemEntity<CQvBaseBug>(*this, ItemBinding(), item);
}

HRESULT CBugFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = Base::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  if (CQvBaseBug* bug = BugOf(&item)) bug->InitializeNewBug();
  return S_OK;
}

HRESULT CBugFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CBug>(*this, entity, item);
}

HRESULT CBugFactory::FillQvFields() {
  const ScopedLock guard(this);
  const HRESULT hr = Base::FillQvFields();
  if (FAILED(hr)) return hr;
  // The alerts come with every defect the server sends: the field is
  // asked for with the defect's own, since a list or fetch names only the
  // first group's fields and the alerts are read through the field.
  return SetFieldGroupOfField(CBstr(u"ALERT_DATA"), 0);
}

HRESULT CBugFactory::AddOwnerContext(CFrec& request, const CBstr& filter) {
  const HRESULT hr = Base::AddOwnerContext(request, filter);
  if (FAILED(hr)) return hr;
  for (const char16_t* asked : {u"HAS_LINKAGE", u"HAS_OTHERS_LINKAGE", u"INCLUDE_RELATED_DATA"}) {
    request.Add(asked, u"");
  }
  return S_OK;
}

HRESULT CBugFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  try {
    CFrec sent;
    sent.Add(u"IDS", ids);
    CBstr answer;
    const HRESULT hr = CallServer(&IQvServerApi::DeleteBug, sent, answer);
    if (FAILED(hr)) return hr;
    // The answer's IDS are the defects removed; its DATA is
    // AfterRemoveItems'.
    request = CFrec(answer);
    request.ReadRecord();
    return S_OK;
  } catch (const qv::ComError& error) {
    return Fail(error);
  } catch (...) {
    return Fail(5000, u"Unknown error");
  }
}

HRESULT CBugFactory::AfterRemoveItems(const CBstr&, const CBstr&, CFrec& request) {
  if (!request.Exists(u"DATA")) return S_OK;
  CFrec data(request.Get(u"DATA"));
  const CRemApiLinkXPtr link = Link();
  RefPtr<CProjectData> project;
  const auto session = UserSessionOf(link);
  if (FAILED(FindProjectDataOfSession(link, project)) || !project || !session) return S_OK;
  while (data.ReadRecord() == 1) {
    const CBstr owner = CBstr(u"[BUG]") + data.Get(u"ID");
    std::vector<CBstr> changes;
    data.Get(u"CHLINKS").SplitByChar(u',', changes);
    for (const CBstr& change : changes) {
      if (change.IsBlank()) continue;
      const CBstr key =
          CExtensibleID(session->DomainName(), session->ProjectName(), StrToLong(change.View()), CBstr(u"CHANGE"))
              .ToString();
      LONG told = kDefectUnlinked;
      CBstr text = owner;
      // A change set that is not open is not told; what an open one
      // answers does not undo the removal.
      project->QuerySubscriberOf(CKeyedText{kChangeType, key}, told, text, nullptr);
    }
  }
  return S_OK;
}

HRESULT CBugFactory::FindSimilarBugs(BSTR Pattern, LONG SimilarityRatio, IList** pList) {
  const CLogRecord trace = WrapperTrace("FindSimilarBugs", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  if (static_cast<ULONG>(SimilarityRatio) > 100) return E_INVALIDARG;
  if (!Pattern || !*Pattern) return E_INVALIDARG;
  return FailOnThrow([&]() -> HRESULT {
    const CRemApiLinkXPtr link = Link();
    CBstr answer;
    try {
      qv::core::OutText received;
      qv::ThrowIfFailed(link->GetSimilarBugsByText(Pattern, SimilarityRatio, received.Out()));
      received.MoveTo(answer);
    } catch (const qv::ComError& error) {
      return Fail(error);
    }
    return SimilarBugsList(link, this, answer, pList);
  });
}

void RegisterBugFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, &MakeBugFactory);
}

void UnregisterBugFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, nullptr);
}

}  // namespace qv::defects
