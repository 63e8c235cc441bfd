// The version faces of an entity follow its project's version control:
// without it no objects and S_FALSE; with it a version-control object whose
// members reach the version-control subsystem's service with the entity,
// its key text and the link, and that subsystem's version-data object.
#include <gtest/gtest.h>

#include "client/core/permissions/group_gates.h"
#include "client/framework/version_control/version_control.h"
#include "client/framework/version_control/version_data_maker.h"
#include "client/idl/versions.h"
#include "tests/client/framework/key_entities/key_entities_fixture.h"
#include "tests/client/support/version_data_stub.h"

namespace qv::testing {
namespace {

struct Made {
  CQvBaseField* entity = nullptr;
  std::u16string keyText;
  int count = 0;
};

// The lambda holds the record by reference and the number by copy, so the record must outlive
// every call made through the creator. The AddRef on the new object accounts for the reference
// that the caller receives.
VersionObjectCreator Maker(Made& made, LONG number) {
  return [&made, number](const std::shared_ptr<CQvBaseField>& entity, const CBstr& keyText, const CRemApiLinkXPtr&,
                         IDispatch** object) {
    made.entity = entity.get();
    made.keyText = keyText.Str();
    ++made.count;
    *object = new VersionDataStub(true, number);
    (*object)->AddRef();
    return S_OK;
  };
}

// The version-control subsystem's side, as far as the tests look: what
// each call was bound to.
class FakeVersionService final : public IVersionControlService {
 public:
  HRESULT CheckIn(const VersionControlBinding& bound, const CBstr& comment) override {
    return Record(u"CheckIn", bound, comment);
  }
  HRESULT CheckOut(const VersionControlBinding& bound, const CBstr& comment) override {
    return Record(u"CheckOut", bound, comment);
  }
  HRESULT UndoCheckout(const VersionControlBinding& bound) override { return Record(u"UndoCheckout", bound, {}); }
  HRESULT Versions(const VersionControlBinding& bound, IList** versions) override {
    // The recorded result is dropped here, so setting the result field does not make this call
    // fail; the caller gets a fresh list.
    Record(u"Versions", bound, {});
    return CVariantList::CreateList(versions);
  }
  HRESULT CheckInAndOverrideLastVersion(const VersionControlBinding& bound, const CBstr& comment) override {
    return Record(u"CheckInAndOverrideLastVersion", bound, comment);
  }
  HRESULT VersionsRelationsToBaselines(const VersionControlBinding& bound, CBstr& text) override {
    text = CBstr(u"{BASELINE_ID:3}");
    return Record(u"VersionsRelationsToBaselines", bound, {});
  }

  std::vector<std::u16string> calls;
  CQvBaseField* entity = nullptr;
  std::u16string keyText;
  HRESULT result = S_OK;

 private:
  // Keeps every call in order but only the last binding. A comment is joined after a space, giving
  // "CheckOut first", while a call without one leaves the bare name. The entity pointer is kept
  // for comparing identity and holds no reference.
  HRESULT Record(const char16_t* call, const VersionControlBinding& bound, const CBstr& comment) {
    calls.push_back(std::u16string(call) + (comment.IsEmpty() ? u"" : u" " + comment.Str()));
    entity = bound.entity.get();
    keyText = bound.columnPrefix.Str();
    return result;
  }
};

class VersionFaces : public KeyEntitiesAtTheGateway {
 protected:
  void SetUp() override {
    // A fatal assertion in the base SetUp only leaves that function, so the wrapper is needed to
    // stop here as well.
    ASSERT_NO_FATAL_FAILURE(KeyEntitiesAtTheGateway::SetUp());
    folders_ = Factory(kFolderType);
    ASSERT_TRUE(folders_);
    entity_ = Entity(folders_.get(), 2);
    ASSERT_TRUE(entity_);
    // This is the session's own project data, so a VCS value set on it by a test is the one the
    // entity sees.
    ASSERT_EQ(FindProjectDataOfSession(Link(), project_), S_OK);
  }
  void TearDown() override {
    // Without this reset a service would stay installed for the next test, and the check for
    // REGDB_E_CLASSNOTREG depends on starting with none. The fixture's references are dropped
    // before the base takes down the session.
    SetVersionControlService(nullptr);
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
  // Both parts are installed on purpose: the S_FALSE answers below can then only come from the VCS
  // flag, not from a missing subsystem. The final count of 0 shows that the creator was not even
  // asked.
  SetVersionControlService(std::make_shared<FakeVersionService>());
  SetVersionDataCreator(Maker(made, 1));
  project_->VCS = false;
  const CBstr key = entity_->GetKeyText();
  CComPtr<IDispatch> vc;
  EXPECT_EQ(entity_->get_VC(entity_, key, &vc, Link()), S_FALSE);
  EXPECT_FALSE(vc);
  CComPtr<IDispatch> data;
  EXPECT_EQ(entity_->get_VersionData(entity_, key, &data, Link()), S_FALSE);
  EXPECT_FALSE(data);
  // The -1 here and the VARIANT_TRUE below must be overwritten, which shows that S_FALSE still
  // clears the out value.
  LONG number = -1;
  EXPECT_EQ(entity_->get_VersionNumber(entity_, key, &number, Link()), S_FALSE);
  EXPECT_EQ(number, 0);
  VARIANT_BOOL viewOnly = VARIANT_TRUE;
  EXPECT_EQ(entity_->get_IsViewOnly(&viewOnly), S_FALSE);
  EXPECT_EQ(viewOnly, VARIANT_FALSE);
  EXPECT_EQ(made.count, 0);
}

TEST_F(VersionFaces, WithVersionControlTheObjectsAreBoundToTheEntity) {
  project_->VCS = true;
  const CBstr key = entity_->GetKeyText();
  CComPtr<IDispatch> object;
  ASSERT_EQ(entity_->get_VC(entity_, key, &object, Link()), S_OK);
  CComPtr<IVersionControl> vc;
  ASSERT_EQ(object->QueryInterface(IVersionControl::kIid, reinterpret_cast<void**>(&vc)), S_OK);
  // No service installed yet: the subsystem is missing.
  BSTR comment = SysAllocString(u"first");
  // The object exists before any service does. The same object succeeds once one is installed, so
  // the service is looked up at each call and not when the object is made.
  EXPECT_EQ(vc->CheckIn(comment), REGDB_E_CLASSNOTREG);

  auto service = std::make_shared<FakeVersionService>();
  SetVersionControlService(service);
  EXPECT_EQ(vc->CheckOut(comment), S_OK);
  EXPECT_EQ(vc->UndoCheckout(), S_OK);
  CComPtr<IList> versions;
  EXPECT_EQ(vc->get_Versions(&versions), S_OK);
  EXPECT_TRUE(versions);
  BSTR relations = nullptr;
  EXPECT_EQ(vc->VersionsRelationsToBaselines(&relations), S_OK);
  EXPECT_EQ(qv::BstrView(relations), u"{BASELINE_ID:3}");
  SysFreeString(relations);
  // The service's own failure code has to reach the caller unchanged.
  service->result = static_cast<HRESULT>(0x80040000u + 22222);
  EXPECT_EQ(vc->CheckInAndOverrideLastVersion(comment), service->result);
  SysFreeString(comment);
  // CheckIn is missing from the list because it failed before there was a service to record it.
  EXPECT_EQ(service->calls, (std::vector<std::u16string>{u"CheckOut first", u"UndoCheckout", u"Versions",
                                                         u"VersionsRelationsToBaselines",
                                                         u"CheckInAndOverrideLastVersion first"}));
  EXPECT_EQ(service->entity, entity_.get());
  EXPECT_EQ(service->keyText, key.Str());

  Made data;
  LONG number = 0;
  // With the flag on but no creator installed, the answer is an error and not the S_FALSE of a
  // project without version control.
  EXPECT_EQ(entity_->get_VersionNumber(entity_, key, &number, Link()), REGDB_E_CLASSNOTREG);
  SetVersionDataCreator(Maker(data, 5));
  EXPECT_EQ(entity_->get_VersionNumber(entity_, key, &number, Link()), S_OK);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(data.entity, entity_.get());
  EXPECT_EQ(data.keyText, key.Str());
  VARIANT_BOOL viewOnly = VARIANT_FALSE;
  EXPECT_EQ(entity_->get_IsViewOnly(&viewOnly), S_OK);
  EXPECT_EQ(viewOnly, VARIANT_TRUE);
  EXPECT_EQ(entity_->get_VersionNumber(entity_, key, nullptr, Link()), E_POINTER);
  project_->VCS = false;
}

}  // namespace
}  // namespace qv::testing
