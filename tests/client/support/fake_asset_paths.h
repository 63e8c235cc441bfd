#pragma once
// The asset service as far as the cache folders of tests and runs go, for
// the programs that test the entities placing their files there before the
// asset library is installed. It places a test below "Test\<id>\<id>\<last
// part of its server folder>" and a run below "Run\<test>\<test>\<last
// part of its location>\Run_<id>", records what it was asked, and answers
// nothing else.
#include <memory>
#include <string>
#include <vector>

#include "client/framework/shared_entity_faces/entity_support_services.h"

namespace qv::testing {

class FakeAssetPaths final : public IEntityAssetService {
 public:
  struct Asked {
    std::u16string member;
    std::vector<std::u16string> arguments;
  };

  HRESULT UserAssetFactory(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, IDispatch**) override {
    return E_NOTIMPL;
  }
  HRESULT RepositoryItemFactory(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, IDispatch**) override {
    return E_NOTIMPL;
  }
  HRESULT RelationFactory(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, IDispatch**) override {
    return E_NOTIMPL;
  }
  HRESULT Download(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, const CBstr&) override { return E_NOTIMPL; }
  HRESULT Using(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, IList**) override { return E_NOTIMPL; }
  HRESULT UsedBy(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, IList**) override { return E_NOTIMPL; }
  HRESULT ContainsBrokenRelation(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT TestStoragePath(const CBstr& keyText, const CBstr& cacheRoot, const CBstr& serverPath, const CBstr& testId,
                          CBstr& path) override {
    asked.push_back({u"TestStoragePath", {keyText.Str(), cacheRoot.Str(), serverPath.Str(), testId.Str()}});
    path = CBstr(cacheRoot.Str() + u"\\Test\\" + testId.Str() + u"\\" + testId.Str() + u"\\" +
                 LastPart(serverPath.Str()));
    return S_OK;
  }
  HRESULT RunStoragePath(const CBstr& cacheRoot, const CBstr& runServerPath, const CBstr& testId, const CBstr& runId,
                         CBstr& path) override {
    asked.push_back({u"RunStoragePath", {cacheRoot.Str(), runServerPath.Str(), testId.Str(), runId.Str()}});
    path = CBstr(cacheRoot.Str() + u"\\Run\\" + testId.Str() + u"\\" + testId.Str() + u"\\" +
                 LastPart(runServerPath.Str()) + u"\\Run_" + runId.Str());
    return S_OK;
  }

  std::vector<Asked> asked;

 private:
  static std::u16string LastPart(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
  }
};

// Installs a FakeAssetPaths for the life of a test.
class InstalledAssetPaths {
 public:
  InstalledAssetPaths() { SetEntityAssetService(paths); }
  ~InstalledAssetPaths() { SetEntityAssetService(nullptr); }
  InstalledAssetPaths(const InstalledAssetPaths&) = delete;
  InstalledAssetPaths& operator=(const InstalledAssetPaths&) = delete;

  std::shared_ptr<FakeAssetPaths> paths = std::make_shared<FakeAssetPaths>();
};

}  // namespace qv::testing
