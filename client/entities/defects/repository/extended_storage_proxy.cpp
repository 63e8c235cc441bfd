/*
 * Puts a save guard and a version stamp around one project repository. Create builds the pair, and
 * the saves here pass through the inner storage, have their failures translated and, after a
 * success, send an UpdateVerStamp call for the test that the server path belongs to. The test's id
 * is cut out of the path text, so a path that names no test sends nothing. The stamp's own result
 * does not change what a save returns.
 */
#include "client/entities/defects/repository/extended_storage_proxy.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kSaveRefused = 1591;
constexpr UINT kSaveRefusedMessage = 362;
constexpr LONG kKeptSaveFailure = 1592;

}  // namespace

// The CComPtr takes hold of the new object before the steps below can throw, so a failure there
// releases it.
CComPtr<CComObject<CExtendedStorageProxy>> CExtendedStorageProxy::Create(const CRemApiLinkXPtr& link, bool saveAllowed,
                                                             std::u16string fallbackServerPath) {
  CComObject<CExtendedStorageProxy>* created = nullptr;
  qv::ThrowIfFailed(CComObject<CExtendedStorageProxy>::CreateInstance(&created));
  CComPtr<CComObject<CExtendedStorageProxy>> object(created);
  object->link_ = link;
  object->saveAllowed_ = saveAllowed;
  CComPtr<CComObject<CProjectRepository>> inner = CProjectRepository::Create(link, std::move(fallbackServerPath));
  // Two views of one object: innerRef_ holds the counted reference, while inner_ is a plain
  // pointer that reaches members outside the interface, such as SaveFrom. Both must be set
  // together.
  object->innerRef_ = static_cast<IExtendedStorage*>(inner.get());
  object->inner_ = inner.get();
  return object;
}

std::u16string CExtendedStorageProxy::TestIdOfPath(std::u16string_view path, std::u16string_view testRepository) {
  if (!testRepository.empty()) {
    const std::size_t at = path.find(testRepository);
    if (at != std::u16string_view::npos) {
      // The extra 1 skips the separator after the repository. With repository "C:\p\tests" (10
      // characters) and path "C:\p\tests\12\a.txt", the rest starts at 11 and is cut at the next
      // backslash, giving "12". The min keeps substr from throwing when the path ends with the
      // repository; the rest is then empty and the "Test_" search below decides.
      std::u16string_view rest = path.substr(std::min(path.size(), at + testRepository.size() + 1));
      rest = rest.substr(0, rest.find(u'\\'));
      if (!rest.empty()) return std::u16string(rest);
    }
  }
  const std::size_t test = path.find(u"Test_");
  if (test == std::u16string_view::npos) return {};
  // Skips the five characters of "Test_": "Test_45\run" gives "45". Without a further backslash
  // the whole rest is the id.
  std::u16string_view rest = path.substr(test + 5);
  return std::u16string(rest.substr(0, rest.find(u'\\')));
}

HRESULT CExtendedStorageProxy::UpdateTestVerStamp() {
  BSTR path = nullptr;
  const HRESULT hr = inner_->get_ServerPath(&path);
  if (FAILED(hr)) return hr;
  const std::u16string serverPath(path ? path : u"", path ? SysStringLen(path) : 0);
  SysFreeString(path);
  return UpdateVerStampForPath(serverPath);
}

HRESULT CExtendedStorageProxy::UpdateVerStampForPath(const std::u16string& serverPath) {
  try {
    RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
    std::u16string testRepository;
    // A session without project data is no failure here: the repository text stays empty and only
    // the "Test_" form can name the test.
    if (SUCCEEDED(FindProjectDataOfSession(link_, project)) && project) testRepository = project->TestRepository.Str();
    const std::u16string id = TestIdOfPath(serverPath, testRepository);
    if (id.empty()) return S_FALSE;
    CFrec request;
    request.Add(u"TABLE_NAME", u"TEST");
    request.Add(u"IDS", id);
    const qv::core::InText name(CBstr(u"UpdateVerStamp"));
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(link_->GenericFRecCall(name, sent, received.Out()));
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_ExtendedStorage, IID_IExtendedStorage);
  } catch (...) {
    return Global::MakeQvError(5000, CLSID_ExtendedStorage, IID_IExtendedStorage);
  }
}

HRESULT CExtendedStorageProxy::SaveFailure(HRESULT hr) {
  // Compares only the low 16 bits, the code part of the HRESULT. Code 1592 goes through unchanged;
  // other failures become 1591 with message 362.
  if ((hr & 0xFFFF) == kKeptSaveFailure) return hr;
  return Global::MakeQvError(kSaveRefused, kSaveRefusedMessage, CLSID_ExtendedStorage, IID_IExtendedStorage);
}

HRESULT CExtendedStorageProxy::Save(BSTR Filter, VARIANT_BOOL Synchronize) {
  // Answers S_OK although nothing is sent, so the caller sees no error.
  if (!saveAllowed_) return S_OK;
  const HRESULT hr = inner_->Save(Filter, Synchronize);
  if (FAILED(hr)) return SaveFailure(hr);
  UpdateTestVerStamp();  // the save itself is done
  return hr;
}

HRESULT CExtendedStorageProxy::SaveFrom(const std::u16string& clientPath, const std::u16string& serverPath, BSTR filter,
                                        bool synchronize, CProjectRepository::ActionDone done) {
  const HRESULT hr = inner_->SaveFrom(clientPath, serverPath, filter, synchronize, std::move(done));
  if (FAILED(hr)) return SaveFailure(hr);
  UpdateVerStampForPath(serverPath);
  return hr;
}

HRESULT CExtendedStorageProxy::SaveEx(BSTR Filter, VARIANT_BOOL Synchronize, VARIANT* FileList,
                                      VARIANT_BOOL* NonFatal) {
  if (!saveAllowed_) return S_OK;
  const HRESULT hr = inner_->SaveEx(Filter, Synchronize, FileList, NonFatal);
  if (SUCCEEDED(hr)) {
    UpdateTestVerStamp();
    return hr;
  }
  return Global::MakeQvError(kSaveRefused, kSaveRefusedMessage, CLSID_ExtendedStorage, IID_IExtendedStorage);
}

HRESULT CExtendedStorageProxy::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_IExtendedStorage ? S_OK : S_FALSE;
}
