// What the test's version control takes from the server's answers beyond
// its own state: the old files it deletes through the test's storage, the
// attachments it caches, the historical tests of VersionsEx2, and the
// state an answer carries when the call failed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/project/project_data.h"
#include "client/entities/libraries/version_control/vcs.h"
#include "client/entities/test_plan/tests/test_wrapper.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/version_control/version_control_fixture.h"
#include "tests/client/support/fake_asset_paths.h"
#include "tests/client/support/fake_server_api.h"
#include "tests/client/support/recording_storage.h"

namespace qv::testing {
namespace {

constexpr HRESULT Product(LONG code) { return static_cast<HRESULT>(0x80040000u + static_cast<ULONG>(code)); }

class VcsAnswers : public VersionControlAtTheGateway {
 protected:
  RefPtr<CProjectData> Project() {
    RefPtr<CProjectData> project;
    EXPECT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
    return project;
  }
  // The key of the test as its entity names it.
  std::unique_ptr<CExtensibleID> KeyOf(LONG id) {
    CComPtr<ITest3> test = TestOf(Tests(-1).get(), id);
    CTest* wrapper = dynamic_cast<CTest*>(test.get());
    if (!wrapper || !wrapper->InnerEntity()) return nullptr;
    return CExtensibleID::Parse(wrapper->InnerEntity()->GetKeyText());
  }
  // A text the data cache holds, empty for none.
  std::u16string Cached(const char16_t* table, const CExtensibleID& key) {
    CBstr text;
    if (FAILED(Project()->GetDataCacheText(CBstr(table), key.ToString(), text))) return {};
    return text.Str();
  }
  static CBstr Record(std::initializer_list<std::pair<const char16_t*, std::u16string>> items) {
    CFrec record;
    for (const auto& [name, value] : items) record.Add(name, value);
    return record.WriteText();
  }
  static CBstr VcsFields(const char16_t* locked, const char16_t* user, const char16_t* version) {
    const CBstr info = Record({{u"EXISTINVCS", u"YES"},
                               {u"ISLOCKED", locked},
                               {u"VC_USER_NAME", user},
                               {u"ISCHECKEDOUT", u"NO"},
                               {u"VC_VERSION_NUMBER", version},
                               {u"SINGLE_VER", u"N"}});
    return Record({{u"TEST_VCS_INFO", info.Str()}, {u"TS_VC_VERSION_NUMBER", version}});
  }
};

TEST_F(VcsAnswers, OldFilesOfATestWithFilesAreDeletedThroughItsStorage) {
  InstalledAssetPaths assets;
  auto storages = std::make_shared<RecordingStorage::Records>();
  maker_->makeStorage = RecordingStorage::Maker(storages);
  requests_->SetDeleteFilter(u"*.old");

  // A manual test keeps no files of a version: nothing is deleted.
  CComPtr<IVCS2> manual = VcsOf(1);
  ASSERT_TRUE(manual);
  ASSERT_EQ(manual->CheckOut(Text(u""), Text(u""), VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE), S_OK);
  EXPECT_TRUE(storages->empty());

  // Test 3 (a flow) has files: its storage deletes the local files the
  // answer names.
  CComPtr<IVCS2> flow = VcsOf(3);
  ASSERT_TRUE(flow);
  ASSERT_EQ(flow->CheckOut(Text(u""), Text(u""), VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE), S_OK)
      << qv::text::Utf16ToUtf8(ErrorText());
  ASSERT_EQ(storages->size(), 1u);
  const RecordingStorage::Record& storage = *(*storages)[0];
  ASSERT_EQ(storage.deletions.size(), 1u);
  EXPECT_EQ(storage.deletions[0].filter, u"*.old");
  EXPECT_EQ(storage.deletions[0].type, 1);
  EXPECT_EQ(storage.serverPath, u"\\\\sample\\repository\\tests");
  ASSERT_FALSE(assets.paths->asked.empty());
  EXPECT_EQ(assets.paths->asked[0].arguments[3], u"3");
  EXPECT_EQ(storage.clientPath, assets.paths->asked[0].arguments[1] + u"\\Test\\3\\3\\tests");

  // A check-in changes no files here.
  ASSERT_EQ(flow->CheckIn(Text(u""), Text(u"done"), VARIANT_TRUE, VARIANT_TRUE), S_OK);
  EXPECT_EQ(storages->size(), 1u);

  // A filter leaving the test's folder deletes nothing; the check-out the
  // server made stands, and the caller learns the files were left.
  requests_->SetDeleteFilter(u"..\\*.old");
  EXPECT_EQ(flow->CheckOut(Text(u""), Text(u""), VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE), Product(1002));
  EXPECT_EQ(ErrorText(), u"Can't delete old test files. Test may be open in testing tool.");
  EXPECT_EQ(storage.deletions.size(), 1u);
  VARIANT_BOOL locked = VARIANT_FALSE;
  ASSERT_EQ(flow->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
}

TEST_F(VcsAnswers, AttachmentsOfTheAnswerAreCachedUnderTheirOwnIds) {
  CComPtr<IVCS2> vcs = VcsOf(1);
  ASSERT_TRUE(vcs);
  CVCS* object = dynamic_cast<CVCS*>(vcs.get());
  ASSERT_TRUE(object);
  const std::unique_ptr<CExtensibleID> key = KeyOf(1);
  ASSERT_TRUE(key);
  // The test's own attachment 45, one of its step 90 (46), and one whose
  // ID names no attachment.
  CFrec attachments;
  attachments.Add(u"ID", u"TEST~1~45");
  attachments.Add(u"FIELDS", Record({{u"CR_REFERENCE", u"a.txt"}}));
  attachments.Add(u"ID", u"DESSTEPS~90~46");
  attachments.Add(u"FIELDS", Record({{u"CR_REFERENCE", u"b.txt"}}));
  attachments.Add(u"ID", u"TEST~1~x");
  attachments.Add(u"FIELDS", Record({{u"CR_REFERENCE", u"c.txt"}}));
  CFrec answer;
  answer.Add(u"FIELDS", VcsFields(u"NO", u"", u"1"));
  answer.Add(u"ATTACH_FIELDS", attachments.WriteText());
  ASSERT_EQ(object->ApplyVcsAnswer(answer.WriteText(), false, false), S_OK);

  const auto attachment = [&](LONG id) { return CExtensibleID(key->GetDomain(), key->GetProject(), id, CBstr(u"CROS_REF")); };
  EXPECT_NE(Cached(u"CROS_REF", attachment(45)).find(u"a.txt"), std::u16string::npos);
  EXPECT_NE(Cached(u"CROS_REF", attachment(46)).find(u"b.txt"), std::u16string::npos);
  // Neither the owners' ids nor a part that is no number key a record.
  for (const LONG wrong : {1, 90, 0, -1}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(Cached(u"CROS_REF", attachment(wrong)), u"");
  }
}

TEST_F(VcsAnswers, VersionsEx2SkipsRecordsWithoutAnIdOrFields) {
  CComPtr<IVCS2> vcs = VcsOf(1);
  ASSERT_TRUE(vcs);
  CFrec versions;
  versions.Add(u"ID", u"1");
  versions.Add(u"FIELDS", Record({{u"TS_VC_VERSION_NUMBER", u"1"}, {u"TS_NAME", u"Login"}}));
  versions.EndRecord();
  versions.Add(u"FIELDS", Record({{u"TS_VC_VERSION_NUMBER", u"5"}, {u"TS_NAME", u"Lost"}}));
  versions.EndRecord();
  versions.Add(u"ID", u"1");
  versions.Add(u"FIELDS", u"");
  versions.EndRecord();
  versions.Add(u"ID", u"1");
  versions.Add(u"FIELDS", Record({{u"TS_VC_VERSION_NUMBER", u"2"}, {u"TS_NAME", u"Login"}}));
  versions.EndRecord();
  gateway_.Serve(u"GetVersionsEx2", gateway::Answer().Text(versions.GetText().Str()));

  CComPtr<IList> list;
  ASSERT_EQ(vcs->get_VersionsEx2(&list), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    CComPtr<IVersionedEntity> version;
    ASSERT_EQ(item.vt, VT_DISPATCH);
    ASSERT_EQ(item.pdispVal->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&version)), S_OK);
    VariantClear(&item);
    LONG number = 0;
    ASSERT_EQ(version->get_VersionNumber(&number), S_OK);
    EXPECT_EQ(number, i);
  }
}

TEST_F(VcsAnswers, AnAnswerThatCameWithAFailureStillSetsTheState) {
  const std::unique_ptr<CExtensibleID> key = KeyOf(1);
  ASSERT_TRUE(key);
  // The transport hands no answer back with a failure: the server is
  // scripted here, on a copy of the connection's link. Objects the project
  // keeps may hold that copy past the test, so the server lives on.
  static FakeServerApi& server = *new FakeServerApi;
  CRemApiLinkXPtr scripted = connectionObject_->Link();
  scripted.SetServer(&server);
  const std::u16string answer = [] {
    CFrec record;
    record.Add(u"FIELDS", VcsFields(u"NO", u"", u"7"));
    return record.WriteText().Str();
  }();
  const auto sent = std::make_shared<std::vector<std::u16string>>();
  QV_FAKE_SERVER_ON(server, UndoCheckout, [sent, answer](BSTR request, BSTR* out) -> HRESULT {
    sent->emplace_back(qv::BstrView(request));
    *out = qv::AllocBstr(answer);
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
      create->SetDescription(const_cast<LPOLESTR>(u"The check-out moved on meanwhile."));
      IErrorInfo* info = nullptr;
      create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
      SetErrorInfo(0, info);
      info->Release();
      create->Release();
    }
    return Product(4321);
  });
  CComObject<CVCS>* made = nullptr;
  ASSERT_EQ(CComObject<CVCS>::CreateInstance(&made), S_OK);
  CComPtr<IVCS2> vcs(made);
  // Checked out here by alice, at version 3.
  CFrec info;
  info.Add(u"EXISTINVCS", u"YES");
  info.Add(u"ISLOCKED", u"YES");
  info.Add(u"VC_USER_NAME", u"alice");
  info.Add(u"ISCHECKEDOUT", u"YES");
  info.Add(u"VC_VERSION_NUMBER", u"3");
  ASSERT_EQ(made->LoadVersionState(scripted, Project(), key->ToString(), info.WriteText()), S_OK);

  EXPECT_EQ(vcs->UndoCheckout(VARIANT_TRUE), Product(4321));
  EXPECT_EQ(ErrorText(), u"The check-out moved on meanwhile.");
  ASSERT_EQ(sent->size(), 1u);
  VARIANT_BOOL locked = VARIANT_TRUE;
  ASSERT_EQ(vcs->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);
  BSTR text = nullptr;
  ASSERT_EQ(vcs->get_Version(&text), S_OK);
  EXPECT_EQ(Taken(text), u"7");
  ASSERT_EQ(vcs->get_LockedBy(&text), S_OK);
  EXPECT_EQ(Taken(text), u"");
}

}  // namespace
}  // namespace qv::testing
