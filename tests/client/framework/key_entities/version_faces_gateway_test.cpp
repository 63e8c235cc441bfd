// The version faces of an entity follow its project's version control:
// without it no objects and S_FALSE; with it the version-control
// subsystem's objects, made for the entity, its key text and the link.
#include <gtest/gtest.h>

#include "client/core/permissions/group_gates.h"
#include "client/framework/version_control/version_objects.h"
#include "client/idl/versions.h"
#include "tests/client/framework/key_entities/key_entities_fixture.h"

namespace qv::testing {
namespace {

// The version columns of one entity, as the version-control subsystem
// would read them.
class FakeVersionData : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVersionData> {
 public:
  QV_INTERFACE_MAP_BEGIN(FakeVersionData)
    QV_INTERFACE(IVersionData)
    QV_INTERFACE_AS(IDispatch, IVersionData)
  QV_INTERFACE_MAP_END()
  HRESULT get_VersionNumber(LONG* pVal) override {
    *pVal = number;
    return S_OK;
  }
  HRESULT get_CheckInDate(VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_CheckOutDate(VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_CheckInComment(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_CheckOutComment(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_CheckedInBy(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_CheckedOutBy(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_IsCheckedOut(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_IsCurrent(VARIANT_BOOL*) override { return E_NOTIMPL; }
  LONG number = 0;
};

struct Made {
  CQvBaseField* entity = nullptr;
  std::u16string keyText;
  int count = 0;
};

VersionObjectCreator Maker(Made& made, LONG number) {
  return [&made, number](const std::shared_ptr<CQvBaseField>& entity, const CBstr& keyText, const CRemApiLinkXPtr&,
                         IDispatch** object) {
    made.entity = entity.get();
    made.keyText = keyText.Str();
    ++made.count;
    CComObject<FakeVersionData>* data = nullptr;
    const HRESULT hr = CComObject<FakeVersionData>::CreateInstance(&data);
    if (FAILED(hr)) return hr;
    data->number = number;
    return data->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  };
}

class VersionFaces : public KeyEntitiesAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyEntitiesAtTheGateway::SetUp());
    folders_ = Factory(kFolderType);
    ASSERT_TRUE(folders_);
    entity_ = Entity(folders_.get(), 2);
    ASSERT_TRUE(entity_);
    ASSERT_EQ(FindProjectDataOfSession(Link(), project_), S_OK);
  }
  void TearDown() override {
    SetVersionControlCreator({});
    SetVersionDataCreator({});
    project_ = RefPtr<CProjectData>();
    entity_.reset();
    folders_.Release();
    KeyEntitiesAtTheGateway::TearDown();
  }

  CComPtr<IBaseFactory> folders_;
  std::shared_ptr<CQvBaseField> entity_;
  RefPtr<CProjectData> project_;
};

TEST_F(VersionFaces, WithoutVersionControlThereAreNoObjects) {
  Made made;
  SetVersionControlCreator(Maker(made, 1));
  SetVersionDataCreator(Maker(made, 1));
  project_->VCS = false;
  const CBstr key = entity_->GetKeyText();
  CComPtr<IDispatch> vc;
  EXPECT_EQ(entity_->get_VC(entity_, key, &vc, Link()), S_FALSE);
  EXPECT_FALSE(vc);
  CComPtr<IDispatch> data;
  EXPECT_EQ(entity_->get_VersionData(entity_, key, &data, Link()), S_FALSE);
  EXPECT_FALSE(data);
  LONG number = -1;
  EXPECT_EQ(entity_->get_VersionNumber(entity_, key, &number, Link()), S_FALSE);
  EXPECT_EQ(number, 0);
  VARIANT_BOOL viewOnly = VARIANT_TRUE;
  EXPECT_EQ(entity_->get_IsViewOnly(&viewOnly), S_FALSE);
  EXPECT_EQ(viewOnly, VARIANT_FALSE);
  EXPECT_EQ(made.count, 0);
}

TEST_F(VersionFaces, WithVersionControlTheSubsystemsObjectsAreBoundToTheEntity) {
  project_->VCS = true;
  const CBstr key = entity_->GetKeyText();
  CComPtr<IDispatch> vc;
  // No maker installed yet: the subsystem is missing.
  EXPECT_EQ(entity_->get_VC(entity_, key, &vc, Link()), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(vc);

  Made control;
  Made data;
  SetVersionControlCreator(Maker(control, 1));
  SetVersionDataCreator(Maker(data, 5));
  ASSERT_EQ(entity_->get_VC(entity_, key, &vc, Link()), S_OK);
  EXPECT_TRUE(vc);
  EXPECT_EQ(control.entity, entity_.get());
  EXPECT_EQ(control.keyText, key.Str());
  LONG number = 0;
  EXPECT_EQ(entity_->get_VersionNumber(entity_, key, &number, Link()), S_OK);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(data.entity, entity_.get());
  VARIANT_BOOL viewOnly = VARIANT_FALSE;
  EXPECT_EQ(entity_->get_IsViewOnly(&viewOnly), S_OK);
  EXPECT_EQ(viewOnly, VARIANT_TRUE);
  EXPECT_EQ(entity_->get_VersionNumber(entity_, key, nullptr, Link()), E_POINTER);
  project_->VCS = false;
}

}  // namespace
}  // namespace qv::testing
