// A library's sharing operations against the gateway
// (libraries_fixture.h): where it lives and came from and who uses it, the
// start of an import and of a synchronisation with their permissions, the
// task id, and the three verifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/link/user_session.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/comparisons/comparison_support.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

std::u16string TextOf(ILibraryInfo* info, HRESULT (ILibraryInfo::*getter)(BSTR*)) {
  BSTR text = nullptr;
  if (!info || FAILED((info->*getter)(&text))) return u"(failed)";
  return Taken(text);
}

LONG NumberOf(ILibraryInfo* info, HRESULT (ILibraryInfo::*getter)(LONG*)) {
  LONG number = -99;
  if (!info || FAILED((info->*getter)(&number))) return -99;
  return number;
}

CComPtr<ILibraryInfo> AsInfo(IDispatch* object) {
  CComPtr<ILibraryInfo> info;
  if (object) object->QueryInterface(ILibraryInfo::kIid, reinterpret_cast<void**>(&info));
  return info;
}

// Library 5 "Beta" is imported from library 12 "Shared" of OTHER/Shared at
// its baseline 3 "Base"; library 4 "Alpha" is exportable, with baselines 7
// and 8, and used by one project.
class LibrarySharing : public LibrariesAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LibrariesAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.Update(u"LIBRARIES", 5, u"LIB_TYPE", u"1");
      store.Update(u"LIBRARIES", 5, u"LIB_CFR_DOMAIN_NAME", u"OTHER");
      store.Update(u"LIBRARIES", 5, u"LIB_CFR_PROJECT_NAME", u"Shared");
      store.Update(u"LIBRARIES", 5, u"LIB_CFR_LIBRARY_ORIGNAME", u"Shared lib");
      store.Update(u"LIBRARIES", 5, u"LIB_CFR_LIBRARY_ID", u"12");
      store.Update(u"LIBRARIES", 5, u"LIB_CFR_BASELINE_ORIGNAME", u"Base");
      store.Update(u"LIBRARIES", 5, u"LIB_CFR_BASELINE_ID", u"3");
    });
    sharing_->AddUsedBy(4, {{u"USED_BY_DOMAIN_NAME", u"OTHER"}, {u"USED_BY_PROJECT_NAME", u"Consumer"},
                            {u"USED_BY_LIB_NAME", u"Alpha copy"}, {u"USED_BY_LIB_ID", u"21"},
                            {u"CREATED_FROM_BASELINE_NAME", u"Sprint"}, {u"CREATED_FROM_BASELINE_ID", u"7"}});
  }
  CComPtr<ILibrary> Library(LONG id) {
    return ItemOf<ILibrary>(ConnectionFactory(&IQvConnection13::get_LibraryFactory).get(), id);
  }
  template <class I>
  CComPtr<I> Face(LONG id) {
    CComPtr<I> face;
    if (const CComPtr<ILibrary> library = Library(id)) {
      library->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    }
    return face;
  }
};

TEST_F(LibrarySharing, WhereALibraryLivesCameFromAndIsUsed) {
  const CComPtr<ILibrary> alpha = Library(4);
  ASSERT_TRUE(alpha);
  CComPtr<IDispatch> object;
  ASSERT_EQ(alpha->get_LibraryInfo(&object), S_OK) << Why();
  CComPtr<ILibraryInfo> info = AsInfo(object.get());
  EXPECT_EQ(TextOf(info.get(), &ILibraryInfo::get_Domain), u"DEMO");
  EXPECT_EQ(TextOf(info.get(), &ILibraryInfo::get_Project), u"Sample");
  EXPECT_EQ(TextOf(info.get(), &ILibraryInfo::get_LibraryName), u"Alpha");
  EXPECT_EQ(NumberOf(info.get(), &ILibraryInfo::get_LibraryID), 4);
  EXPECT_EQ(TextOf(info.get(), &ILibraryInfo::get_BaselineName), u"Release");
  EXPECT_EQ(NumberOf(info.get(), &ILibraryInfo::get_BaselineId), 8);
  std::vector<Entries> sent = Sent(u"GetLibraryInfo");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Entries{{u"LIB_ID", u"4"}, {u"THIS_LIB_INFO", u"4"}}));

  // The imported library's source.
  object.Release();
  ASSERT_EQ(Face<IImportedLibrary>(5)->get_CreatedFromInfo(&object), S_OK) << Why();
  info = AsInfo(object.get());
  EXPECT_EQ(TextOf(info.get(), &ILibraryInfo::get_Domain), u"OTHER");
  EXPECT_EQ(TextOf(info.get(), &ILibraryInfo::get_Project), u"Shared");
  EXPECT_EQ(TextOf(info.get(), &ILibraryInfo::get_LibraryName), u"Shared lib");
  EXPECT_EQ(NumberOf(info.get(), &ILibraryInfo::get_LibraryID), 12);
  EXPECT_EQ(TextOf(info.get(), &ILibraryInfo::get_BaselineName), u"Base");
  EXPECT_EQ(NumberOf(info.get(), &ILibraryInfo::get_BaselineId), 3);

  // A library imported from nowhere: empty texts and zero ids, no failure.
  object.Release();
  ASSERT_EQ(Face<IImportedLibrary>(4)->get_CreatedFromInfo(&object), S_OK) << Why();
  info = AsInfo(object.get());
  EXPECT_EQ(TextOf(info.get(), &ILibraryInfo::get_Domain), u"");
  EXPECT_EQ(NumberOf(info.get(), &ILibraryInfo::get_LibraryID), 0);

  // Who uses it: one project; another library, nobody.
  CComPtr<IList> users;
  ASSERT_EQ(Face<ISharableLibrary>(4)->get_UsedByInfo(&users), S_OK) << Why();
  LONG count = 0;
  ASSERT_EQ(users->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  VARIANT item;
  VariantInit(&item);
  ASSERT_EQ(users->get_Item(1, &item), S_OK);
  ASSERT_EQ(item.vt, VT_DISPATCH);
  info = AsInfo(item.pdispVal);
  VariantClear(&item);
  EXPECT_EQ(TextOf(info.get(), &ILibraryInfo::get_Project), u"Consumer");
  EXPECT_EQ(NumberOf(info.get(), &ILibraryInfo::get_LibraryID), 21);
  EXPECT_EQ(NumberOf(info.get(), &ILibraryInfo::get_BaselineId), 7);
  users.Release();
  ASSERT_EQ(Face<ISharableLibrary>(3)->get_UsedByInfo(&users), S_OK) << Why();
  ASSERT_EQ(users->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);

  // No slot: nothing is asked.
  ForgetSent();
  EXPECT_EQ(alpha->get_LibraryInfo(nullptr), E_POINTER);
  EXPECT_EQ(Face<ISharableLibrary>(4)->get_UsedByInfo(nullptr), E_POINTER);
  EXPECT_EQ(alpha->GetLibraryTaskId(nullptr), E_POINTER);
  EXPECT_TRUE(Sent(u"GetLibraryInfo").empty());
  EXPECT_TRUE(Sent(u"GetLibraryTaskId").empty());
}

// An import starts only with the import action; the server's answer is
// handed on as it is, an import already running included.
TEST_F(LibrarySharing, BeginImportNeedsTheImportAction) {
  const CComPtr<IImportedLibrary> beta = Face<IImportedLibrary>(5);
  ASSERT_TRUE(beta);
  LONG result = 99;
  EXPECT_EQ(beta->BeginImport(&result), Product(8009));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Sent(u"ImportLibraryData").empty());

  Grant({u"ac_import_library"});
  ASSERT_EQ(beta->BeginImport(&result), S_OK) << Why();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Sent(u"ImportLibraryData"), (std::vector<Entries>{{{u"LIB_ID", u"5"}}}));
  ASSERT_EQ(beta->BeginImport(&result), S_OK) << Why();
  EXPECT_EQ(result, -1);  // already running
  LONG task = 0;
  ASSERT_EQ(Library(5)->GetLibraryTaskId(&task), S_OK) << Why();
  EXPECT_EQ(task, 901);
  // An exportable library is of the wrong type: the server says so.
  ASSERT_EQ(Face<IImportedLibrary>(4)->BeginImport(&result), S_OK) << Why();
  EXPECT_EQ(result, -2);
}

// A system user is not asked about the action.
TEST_F(LibrarySharing, ASystemUserSkipsTheActionCheck) {
  const auto session = UserSessionOf(connectionObject_->Link());
  ASSERT_TRUE(session);
  session->PrivilegedFlag() = 1;
  LONG result = 0;
  ASSERT_EQ(Face<IImportedLibrary>(5)->BeginImport(&result), S_OK) << Why();
  EXPECT_EQ(result, 1);
  CComPtr<ILibraryOperationResult> verified;
  EXPECT_EQ(Library(4)->CreateBaselineVerification(&verified), S_OK) << Why();
  session->PrivilegedFlag() = 0;
}

// A synchronisation sends its fields in order, the settings list empty
// when none is given; it needs the sync action.
TEST_F(LibrarySharing, BeginSyncSendsTheSourceAndTheSettings) {
  const CComPtr<ILibrary> beta = Library(5);
  ASSERT_TRUE(beta);
  const CComPtr<ILibraryInfo> source = Info(u"OTHER", u"Shared", 12);
  LONG result = 99;
  EXPECT_EQ(beta->BeginSync(source.get(), 7, 1, nullptr, &result), Product(8011));
  EXPECT_TRUE(Sent(u"SyncLibraries").empty());

  Grant({u"ac_sync_library"});
  ASSERT_EQ(beta->BeginSync(source.get(), 7, 1, nullptr, &result), S_OK) << Why();
  EXPECT_EQ(result, 1);
  const std::vector<Entries> sent = Sent(u"SyncLibraries");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Entries{{u"DEST_LIBRARY_ID", u"5"},
                              {u"SOURCE_LIBRARY_ID", u"12"},
                              {u"BASELINE_ID", u"7"},
                              {u"CNO_COMPARISON_ID", u"1"},
                              {u"SOURCE_DOMAIN_NAME", u"OTHER"},
                              {u"SOURCE_PROJECT_NAME", u"Shared"},
                              {u"COMPARISON_SETTINGS_LIST", u""}}));
  // Settings that are no settings objects end it before anything is sent.
  ForgetSent();
  EXPECT_EQ(beta->BeginSync(source.get(), 7, 1, TextList({u"TEST"}).get(), &result), E_NOINTERFACE);
  EXPECT_EQ(beta->BeginSync(nullptr, 7, 1, nullptr, &result), E_POINTER);
  EXPECT_TRUE(Sent(u"SyncLibraries").empty());
}

TEST_F(LibrarySharing, TheVerificationsAskTheServer) {
  const CComPtr<ILibrary> alpha = Library(4);
  ASSERT_TRUE(alpha);
  CComPtr<ILibraryOperationResult> result;
  EXPECT_EQ(alpha->CreateBaselineVerification(&result), Product(8012));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_FALSE(result);
  EXPECT_TRUE(Sent(u"CreateBaselineVerification").empty());

  Grant({u"ac_capture_baseline", u"ac_sync_library", u"ac_import_library"});
  ASSERT_EQ(alpha->CreateBaselineVerification(&result), S_OK) << Why();
  VARIANT_BOOL passed = VARIANT_FALSE;
  EXPECT_EQ(result->get_IsPassed(&passed), S_OK);
  EXPECT_NE(passed, VARIANT_FALSE);
  EXPECT_EQ(Sent(u"CreateBaselineVerification"), (std::vector<Entries>{{{u"LIB_ID", u"4"}}}));

  // The synchronisation's check names the baseline SOURCE_BASELINE_ID and
  // sends no settings; an exportable library cannot be synchronised.
  result.Release();
  ASSERT_EQ(alpha->SyncLibrariesVerification(Info(u"OTHER", u"Shared", 12).get(), 3, 1, &result), S_OK) << Why();
  std::vector<Entries> sent = Sent(u"SyncLibrariesVerification");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Entries{{u"DEST_LIBRARY_ID", u"4"},
                              {u"SOURCE_LIBRARY_ID", u"12"},
                              {u"SOURCE_BASELINE_ID", u"3"},
                              {u"CNO_COMPARISON_ID", u"1"},
                              {u"SOURCE_DOMAIN_NAME", u"OTHER"},
                              {u"SOURCE_PROJECT_NAME", u"Shared"}}));
  EXPECT_EQ(result->get_IsPassed(&passed), S_OK);
  EXPECT_EQ(passed, VARIANT_FALSE);
  BSTR text = nullptr;
  EXPECT_EQ(result->get_ResultString(&text), S_OK);
  EXPECT_EQ(Taken(text), u"The library is not imported.");

  // The import's check is asked of the library to be imported.
  result.Release();
  const CComPtr<ISharableLibrary> sharable = Face<ISharableLibrary>(4);
  ASSERT_EQ(sharable->ImportLibraryVerification(Arg(u"OTHER"), Arg(u"Consumer"), 7, &result), S_OK) << Why();
  sent = Sent(u"ImportLibraryVerification");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Entries{{u"SOURCE_LIBRARY_ID", u"4"},
                              {u"SOURCE_BASELINE_ID", u"7"},
                              {u"DEST_DOMAIN_NAME", u"OTHER"},
                              {u"DEST_PROJECT_NAME", u"Consumer"}}));
  EXPECT_EQ(result->get_IsPassed(&passed), S_OK);
  EXPECT_NE(passed, VARIANT_FALSE);

  // Without a slot the check is still asked, and its answer dropped.
  ForgetSent();
  EXPECT_EQ(alpha->CreateBaselineVerification(nullptr), E_POINTER);
  EXPECT_EQ(Sent(u"CreateBaselineVerification").size(), 1u);
}

}  // namespace
}  // namespace qv::testing
