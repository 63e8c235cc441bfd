/*
 * Lets extension objects stand in for the behaviour of an entity whose type they define.
 * InitializeExtensions loads them and checks that they answer the contracts the entity's kind
 * needs; after that each step of reading, posting or fetching looks up a contract, calls it with
 * the link's services and translates the result into whether the entity still has to do the step
 * itself. The extension list and the link are shared state under lock_, which is released before a
 * contract's methods are called.
 */
#include "client/framework/stub_factories/stub_entities.h"

#include "client/core/records/frec.h"
#include "platform/automation/bstr.h"
#include "client/framework/entity_object/field_services_object.h"
#include "client/framework/stub_factories/stub_extension_contracts.h"

namespace {

// The contracts an entity of the kind needs beyond the entity contract.
std::vector<const IID*> FurtherContracts(StubKind kind) {
  switch (kind) {
    case StubKind::kGeneric:
      return {};
    case StubKind::kSimpleKey:
      return {&ISimpleKeyEntityStubExtension::kIid};
    case StubKind::kDependent:
      return {&ISimpleKeyEntityStubExtension::kIid, &IOwnedEntityStubExtension::kIid,
              &IDependentEntityStubExtension::kIid};
    case StubKind::kChild:
      return {&ISimpleKeyEntityStubExtension::kIid, &IOwnedEntityStubExtension::kIid,
              &IChildEntityStubExtension::kIid};
    case StubKind::kTree:
      return {&ISimpleKeyEntityStubExtension::kIid, &IOwnedEntityStubExtension::kIid,
              &IChildEntityStubExtension::kIid, &ITreeEntityStubExtension::kIid};
  }
  // Reached only by a value that is none of the enumerators; such an entity needs the entity
  // contract alone.
  return {};
}

// The extensions' flow word that lets the entity go on.
constexpr LONG kContinue = 1000;

// A text handed to an extension for the length of one call.
class SentText {
 public:
  explicit SentText(const CBstr& text) : text_(text.AllocSysString()) {}
  ~SentText() { SysFreeString(text_); }
  SentText(const SentText&) = delete;
  SentText& operator=(const SentText&) = delete;
  // The temporary made in a call's argument list lives until that whole expression ends, so the
  // text is valid during the call and freed right after it. An extension that wants to keep the
  // text must copy it.
  operator BSTR() const { return text_; }  // NOLINT: handed straight to the call

 private:
  BSTR text_;
};

// A step the extension may take over in place of the entity's own, telling
// so by leaving the flow word: E_NOTIMPL, or the word left at kContinue,
// leaves the step to the entity.
HRESULT FlowStep(HRESULT hr, LONG flow, bool& handled) {
  // The flow word outranks the result: E_FAIL with the word still 1000 comes back as S_OK with
  // handled false, while E_FAIL with the word 0 comes back as E_FAIL with handled true.
  if (hr == E_NOTIMPL || flow == kContinue) return S_OK;
  handled = true;
  return hr;
}

// A call the extension answers with a text in place of the entity's own:
// E_NOTIMPL leaves it to the entity; a success hands the text over.
HRESULT AnsweredStep(HRESULT hr, BSTR out, CBstr& answer, bool& handled) {
  const CBstr received(out, false);
  if (hr == E_NOTIMPL) return S_OK;
  handled = true;
  if (SUCCEEDED(hr)) answer = received;
  return hr;
}

}  // namespace

HRESULT CEntityStubSupport::InitializeExtensions(LONG typeCode, const CRemApiLinkXPtr& link) {
  const std::lock_guard guard(lock_);
  // The first call settles the outcome. Later calls get the stored result whatever type code or
  // link they pass, and a failed initialization is not tried again.
  if (initialized_) return initResult_;
  initialized_ = true;
  link_ = link;
  extensions_.LoadExtensions(link, typeCode);
  initResult_ = S_OK;
  std::vector<const IID*> contracts{&IEntityStubExtension::kIid};
  for (const IID* further : FurtherContracts(kind_)) contracts.push_back(further);
  for (const IID* contract : contracts) {
    CComPtr<IUnknown> found;
    // One missing contract fails the whole initialization: a kTree entity needs five, namely
    // entity, simple key, owned, child and tree. The pointer is tested as well because the query
    // can answer S_FALSE, which FAILED does not catch.
    if (FAILED(extensions_.QueryInterfaceOnExtensions(*contract, reinterpret_cast<void**>(&found))) || !found) {
      initResult_ = E_NOINTERFACE;
      break;
    }
  }
  return initResult_;
}

HRESULT CEntityStubSupport::GetExtensionHost(IUnknown** host) {
  const std::lock_guard guard(lock_);
  return CExtensibleEntityBase(extensions_).GetExtensionHost(host);
}

HRESULT CEntityStubSupport::GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) {
  const std::lock_guard guard(lock_);
  return CExtensibleEntityBase(extensions_).GetExtensions(extensions);
}

HRESULT CEntityStubSupport::QueryContract(REFIID iid, void** contract) {
  const std::lock_guard guard(lock_);
  const HRESULT hr = extensions_.QueryInterfaceOnExtensions(iid, contract);
  // S_FALSE means no extension has the interface. Turned into a failure, it cannot pass a caller's
  // FAILED test and leave it with a null contract.
  return hr == S_FALSE ? E_NOINTERFACE : hr;
}

// The link is copied under the lock and asked for its provider only after the lock is released, so
// that call cannot block other users of lock_.
CComPtr<IUnknown> CEntityStubSupport::Services() {
  CRemApiLinkXPtr link;
  {
    const std::lock_guard guard(lock_);
    link = link_;
  }
  CComPtr<IUnknown> services;
  link.GetExtensionServiceProvider(&services);
  return services;
}

// Null when no extension answers the contract. Field access then fails with E_UNEXPECTED, while
// the posting, fetching and notifying steps return S_OK and leave the work to the entity.
CComPtr<IEntityStubExtension> CEntityStubSupport::EntityContract() {
  CComPtr<IEntityStubExtension> extension;
  if (FAILED(QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension)))) return nullptr;
  return extension;
}

HRESULT CEntityStubSupport::ExtensionGetField(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  if (!value) return E_POINTER;
  // Done before anything can fail, so the caller may clear the value on every path past the null
  // check. VariantInit frees nothing, so the variant must not arrive holding a value.
  VariantInit(value);
  const CComPtr<IEntityStubExtension> extension = EntityContract();
  if (!extension) return E_UNEXPECTED;
  return extension->GetField(Services().get(), SentText(name), value, wrapper, VARIANT_TRUE);
}

HRESULT CEntityStubSupport::ExtensionPutField(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                              PutOrigin origin) {
  const CComPtr<IEntityStubExtension> extension = EntityContract();
  if (!extension) return E_UNEXPECTED;
  // A client's check of a put is the extension's check too: it stores
  // nothing.
  const VARIANT_BOOL verifyOnly = origin == PutOrigin::kClientCheck ? VARIANT_TRUE : VARIANT_FALSE;
  // A kClientCheck put goes out as kClient with the verify flag set; other origins keep their own
  // number with the flag clear. The workflow flag is worked out from the origin as it was passed
  // in.
  return extension->SetFieldValue(Services().get(), SentText(name), value, wrapper, verifyOnly,
                                  IsWorkflowAssignment(origin) ? VARIANT_TRUE : VARIANT_FALSE,
                                  static_cast<LONG>(verifyOnly ? PutOrigin::kClient : origin));
}

HRESULT CEntityStubSupport::ExtensionBeforePost(const CBstr& inRecord, CBstr& record, bool& handled) {
  handled = false;
  const CComPtr<IEntityStubExtension> extension = EntityContract();
  if (!extension) return S_OK;
  BSTR out = nullptr;
  LONG flow = kContinue;
  const HRESULT hr = extension->BeforePost(Services().get(), SentText(inRecord), &out, &flow);
  const CBstr made(out, false);
  const HRESULT result = FlowStep(hr, flow, handled);
  // The record changes only when the extension both took the step over and succeeded. A text
  // returned with the flow word still at 1000 is dropped, and record stays as the caller gave it.
  if (handled && SUCCEEDED(hr)) record = made;
  return result;
}

HRESULT CEntityStubSupport::ExtensionDoPost(const std::shared_ptr<CQvBaseField>& self, const CBstr& record,
                                            CBstr& answer, bool& handled) {
  handled = false;
  const CComPtr<IEntityStubExtension> extension = EntityContract();
  if (!extension) return S_OK;
  CComPtr<IQvBaseFieldServices> entity;
  if (self) CreateFieldServices(self, &entity);
  BSTR out = nullptr;
  // There is no flow word here, so E_NOTIMPL is the only answer that leaves the post to the
  // entity; any other failure counts as handled and is returned. Without self the extension
  // receives a null entity.
  const HRESULT hr = extension->DoPost(Services().get(), entity.get(), SentText(record), &out);
  return AnsweredStep(hr, out, answer, handled);
}

HRESULT CEntityStubSupport::ExtensionNotify(LONG code, CBstr& text, bool& handled) {
  handled = false;
  const CComPtr<IEntityStubExtension> extension = EntityContract();
  if (!extension) return S_OK;
  LONG flow = kContinue;
  const HRESULT hr = extension->OnNotify(Services().get(), code, SentText(text), &flow);
  // The flow word alone decides handled, and the result is passed on unchanged, so callers must
  // look at both.
  handled = flow != kContinue;
  return hr;
}

HRESULT CEntityStubSupport::ExtensionFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = false;
  const CComPtr<IEntityStubExtension> extension = EntityContract();
  if (!extension) return S_OK;
  BSTR out = nullptr;
  const HRESULT hr = extension->Fetch(Services().get(), SentText(request), &out);
  return AnsweredStep(hr, out, answer, handled);
}

HRESULT CEntityStubSupport::ExtensionAfterPost(const CBstr& answer, IDispatch* wrapper, bool& handled) {
  handled = false;
  const CComPtr<IEntityStubExtension> extension = EntityContract();
  if (!extension) return S_OK;
  LONG flow = kContinue;
  const HRESULT hr = extension->AfterPost(Services().get(), SentText(answer), wrapper, &flow);
  return FlowStep(hr, flow, handled);
}

HRESULT CEntityStubSupport::ExtensionPostAnswer(const CBstr& answer) {
  const CComPtr<IEntityStubExtension> extension = EntityContract();
  if (!extension) return S_OK;
  const HRESULT hr = extension->OnPostAnswer(Services().get(), SentText(answer));
  // Having nothing to say about the answer is no error; other failures reach the caller.
  return hr == E_NOTIMPL || hr == S_FALSE ? S_OK : hr;
}

HRESULT CEntityStubSupport::ApplyDefaultValues(CQvBaseField& entity) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  HRESULT hr = entity.get_Virtual(&isVirtual);
  // Defaults go only to a virtual entity. For any other, the successful result of get_Virtual is
  // returned and the extension is not asked.
  if (FAILED(hr) || isVirtual == VARIANT_FALSE) return hr;
  const CComPtr<IEntityStubExtension> extension = EntityContract();
  if (!extension) return S_OK;
  BSTR answer = nullptr;
  hr = extension->GetDefaultValues(Services().get(), &answer);
  const CBstr text(answer, false);
  if (hr == E_NOTIMPL || hr == S_FALSE) return S_OK;
  if (FAILED(hr)) return hr;
  if (text.IsEmpty()) return S_OK;
  CFrec values(text);
  // Checked before the first field is set, so a text that does not read as a record leaves the
  // entity untouched.
  if (values.ReadRecord() != 1) return E_INVALIDARG;
  for (int i = 0; i < values.GetCount(); ++i) entity.SetFieldValueKeepOriginal(values.GetNameAt(i), values.GetValueAt(i));
  return S_OK;
}

void CEntityStubSupport::AppendCreationColumns(std::vector<CBstr>& names) {
  CComPtr<ISimpleKeyEntityStubExtension> contract;
  if (FAILED(QueryContract(ISimpleKeyEntityStubExtension::kIid, reinterpret_cast<void**>(&contract)))) return;
  BSTR answer = nullptr;
  const HRESULT hr = contract->GetCreationColumns(Services().get(), &answer);
  const CBstr text(answer, false);
  // Stricter than a SUCCEEDED test: S_FALSE adds nothing either, and names the caller already
  // collected stay.
  if (hr != S_OK) return;
  std::u16string_view rest = text.View();
  // Splits at semicolons and skips empty parts: "A;;B;" appends A and B. Names are neither trimmed
  // nor checked for duplicates.
  while (!rest.empty()) {
    const std::size_t end = rest.find(u';');
    const std::u16string_view name = rest.substr(0, end);
    if (!name.empty()) names.emplace_back(name);
    // Needed to end the loop after a last name without a semicolon: npos + 1 wraps to 0, so
    // remove_prefix would take nothing away and the same name would be added forever.
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

bool QvBaseDependentFieldStub::GetOwnerTypeColumn(CBstr& column) {
  column = AskedText(ownerTypeColumn_, &IDependentEntityStubExtension::GetOwnerTypeFieldName);
  // An empty text means there is no owner type column.
  return !column.IsEmpty();
}

HRESULT QvBaseTreeFieldStub::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                               const CRemApiLinkXPtr&) {
  // Cleared first, so a failure leaves the list empty; success leaves exactly one entry.
  factories.clear();
  CComPtr<IBaseFactory> factory;
  const HRESULT hr = AskedFactory(&ITreeEntityStubExtension::GetChildrenFactory, &factory);
  if (FAILED(hr)) return hr;
  factories.push_back(factory);
  return S_OK;
}

// Null for an entity that is not built on the stub support. The pointer refers into the entity
// itself and does not keep it alive.
CEntityStubSupport* EntityStubOf(CQvBaseField& entity) { return dynamic_cast<CEntityStubSupport*>(&entity); }
