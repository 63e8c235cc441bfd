/*
 * Raises errors through Global's Make functions and checks the HRESULT each returns, then the
 * error information left on the thread. Most tests follow one path: a raise replaces the thread's
 * error object, and ThreadError takes that object away and copies its texts into a Raised. When a
 * test raises several times without reading, only the last error can be seen. The fixture swaps in
 * a ProgID resolver that knows a single class, so expected sources don't depend on what is
 * registered on the machine. One test reads the log queue as well, and the last one examines a
 * CQvErrorInfo directly, without the thread.
 */
#include "client/core/errors/global_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/errors/error_codes.h"
#include "client/core/records/frec.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/progid_lookup.h"
#include "client/core/errors/qv_error_info.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/system/last_error.h"

namespace {

constexpr CLSID kConnectionClsid = qv::GuidFrom("11111111-2222-3333-4444-555555555555");

// The texts of one error object, copied out so that they outlive it.
struct Raised {
  std::u16string description;
  std::u16string details;
  std::u16string source;
  std::u16string helpFile;
};

// Takes ownership of the string: the text is copied first, then the BSTR is freed, so the caller
// must not use it afterwards.
std::u16string Take(BSTR b) {
  std::u16string s(qv::BstrView(b));
  SysFreeString(b);
  return s;
}

// Reads (and empties) the thread's error information.
Raised ThreadError() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the reference and clears the thread's slot, so a second call without a
  // new raise returns S_FALSE and fails here.
  EXPECT_EQ(GetErrorInfo(0, &info), S_OK);
  Raised r;
  // With no error object the expectation above has already failed; empty texts go back instead of
  // a null pointer being followed.
  if (info == nullptr) return r;
  BSTR b = nullptr;
  info->GetDescription(&b);
  r.description = Take(b);
  info->GetSource(&b);
  r.source = Take(b);
  info->GetHelpFile(&b);
  r.helpFile = Take(b);
  // The details are not part of IErrorInfo, so they are read through the product's own interface,
  // whose reference is released separately.
  IQvErrorInfo* qv = nullptr;
  EXPECT_EQ(info->QueryInterface(IQvErrorInfo::kIid, reinterpret_cast<void**>(&qv)), S_OK);
  if (qv) {
    qv->get_Details(&b);
    r.details = Take(b);
    qv->Release();
  }
  info->Release();
  return r;
}

class GlobalErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures nothing, since kConnectionClsid has static storage. Any other class,
    // GUID_NULL included, resolves to an empty name, which is why raises without a class expect an
    // empty source.
    previous_ = qv::core::SetProgIdResolver([](REFCLSID clsid) -> std::u16string {
      return clsid == kConnectionClsid ? u"QvClient80.QvConnection" : u"";
    });
  }
  // The resolver outlives a single test, so the earlier one is put back.
  void TearDown() override { qv::core::SetProgIdResolver(previous_); }

  qv::core::ProgIdResolver previous_;
};

TEST_F(GlobalErrors, ProductCodesAndTheirMessages) {
  struct Case {
    LONG code;
    HRESULT hr;
    std::u16string description;
  } cases[] = {
      {SERVER_NOT_CONNECTED, static_cast<HRESULT>(0x80040640), u"Zeph server is not connected."},
      {QvOLE_OBJNOTINITIALIZED, static_cast<HRESULT>(0x800403E9), u"Zeph server is not initialized."},
      {QvOLE_DBNOTCONNECTED, static_cast<HRESULT>(0x800403FD), u"Project is not connected."},
      {QvOLE_INVALID_PARAM, static_cast<HRESULT>(0x800413EC), u"Unexpected Error : error code has no string attached"},
      {FAILED_CHECKIN, static_cast<HRESULT>(0x800456CE), u"Unexpected Error : error code has no string attached"},
  };
  for (const Case& c : cases) {
    // The product code ends up in the low word under 0x8004: QvOLE_DBNOTCONNECTED gives
    // 0x800403FD, low word 0x3FD, or 1021. Codes without a text of their own still keep their
    // number and get the fallback description.
    EXPECT_EQ(Global::MakeQvError(c.code, kConnectionClsid, GUID_NULL), c.hr) << c.code;
    const Raised r = ThreadError();
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.source, u"QvClient80.QvConnection");
    EXPECT_EQ(r.details, u"");
  }
}

TEST_F(GlobalErrors, MessageSplitsAtTheFirstMarker) {
  struct Case {
    const char16_t* message;
    std::u16string description;
    std::u16string details;
  } cases[] = {
      {u"d[ERR_SEP]x[ERR_SEP]y", u"d", u"x[ERR_SEP]y"},
      {u"plain", u"plain", u""},
      {u"[ERR_SEP]only details", u"", u"only details"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    // Only the first marker divides the message: "d[ERR_SEP]x[ERR_SEP]y" gives description "d" and
    // details "x[ERR_SEP]y". Without a marker the whole text is the description.
    Global::MakeQvError(QvOLE_GENERROR, c.message, GUID_NULL, GUID_NULL);
    const Raised r = ThreadError();
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.details, c.details);
    // The help file slot repeats the details, so a client that knows only IErrorInfo can still
    // read them.
    EXPECT_EQ(r.helpFile, c.details);
    EXPECT_EQ(r.source, u"");  // no class, no source
  }
}

TEST_F(GlobalErrors, HResultRules) {
  // A plain system code is wrapped, 5 becoming 0x80070005, while a value that is already a failure
  // HRESULT passes unchanged.
  EXPECT_EQ(Global::MakeWinError(5, u"x", GUID_NULL, GUID_NULL), static_cast<HRESULT>(0x80070005));
  EXPECT_EQ(Global::MakeWinError(static_cast<LONG>(0x80040154), u"x", GUID_NULL, GUID_NULL),
            static_cast<HRESULT>(0x80040154));
  EXPECT_EQ(Global::MakeError(E_POINTER, u"x", GUID_NULL, GUID_NULL), E_POINTER);
  // A system code raised as a product error keeps only its low word.
  EXPECT_EQ(Global::MakeQvError(E_INVALIDARG, u"x", GUID_NULL, GUID_NULL), static_cast<HRESULT>(0x80040057));
  // Zero would read as success, so the raise returns DISP_E_EXCEPTION instead.
  EXPECT_EQ(Global::MakeError(0, u"x", GUID_NULL, GUID_NULL), DISP_E_EXCEPTION);
  // A number in place of the message selects a stored text; the HRESULT still comes from the first
  // argument.
  EXPECT_EQ(Global::MakeError(E_FAIL, 134u, kConnectionClsid, GUID_NULL), E_FAIL);
  EXPECT_EQ(ThreadError().description, u"Project is not connected.");
}

TEST_F(GlobalErrors, TextVariants) {
  Global::MakeQvError(QvOLE_GENERROR, 139u, GUID_NULL, GUID_NULL);
  EXPECT_EQ(ThreadError().description, u"Zeph server is not initialized.");

  // The text of the second form is kept as the details.
  Global::MakeQvError2(SERVER_NOT_CONNECTED, u"while posting", GUID_NULL, GUID_NULL);
  Raised r = ThreadError();
  EXPECT_EQ(r.description, u"Zeph server is not connected.");
  EXPECT_EQ(r.details, u"while posting");

  // With no class identifier to resolve, the source is built from the two names, joined by "::".
  Global::MakeQvError4NoncreatableCoclass(QvOLE_DBNOTCONNECTED, u"CList", u"get_Item", nullptr);
  r = ThreadError();
  EXPECT_EQ(r.description, u"Project is not connected.");
  EXPECT_EQ(r.source, u"CList::get_Item");

  // An HRESULT carried by a ComError comes back whole, unlike the bare E_INVALIDARG raised as a
  // product error, which is repacked to 0x80040057.
  const qv::ComError inner(E_ACCESSDENIED);
  EXPECT_EQ(Global::MakeQvError(inner, kConnectionClsid, GUID_NULL), E_ACCESSDENIED);
  EXPECT_EQ(ThreadError().source, u"QvClient80.QvConnection");
}

TEST_F(GlobalErrors, FormattedMessages) {
  Global::MakeFormatQvError(QvOLE_GENERROR, u"%s and %s", u"one", u"two");
  EXPECT_EQ(ThreadError().description, u"one and two");
  Global::MakeFormatQvError(QvOLE_GENERROR, u"%s and %s", u"one", nullptr);  // nothing for the second
  EXPECT_EQ(ThreadError().description, u"one and ");
  Global::MakeFormatQvError(QvOLE_GENERROR, 222u, u"Name", nullptr);
  EXPECT_EQ(ThreadError().description, u"Empty <Name> is not allowed");
  Global::MakeFormatQvError(QvOLE_GENERROR, 453u, u"%s%s%s", nullptr);  // texts are never formats
  EXPECT_EQ(ThreadError().description, u"The given value exceeds the maximal allowed value length (%s%s%s characters)");
  // The smallest int, written as a subtraction because 2147483648 doesn't fit an int. Its digits
  // must come out right although its negation can't be represented.
  Global::MakeFormatQvError(QvOLE_GENERROR, 639u, -2147483647 - 1);
  EXPECT_EQ(ThreadError().description, u"Cannot create more than -2147483648 UDFs per entity");
  // "%%" yields one percent sign and uses up no argument; "%d" accepts an argument given as text.
  Global::MakeFormatQvError(QvOLE_GENERROR, u"100%% of %d", u"7", nullptr);
  EXPECT_EQ(ThreadError().description, u"100% of 7");
}

TEST_F(GlobalErrors, SystemErrors) {
  // A code of 0 makes the raise take the thread's last error, here 2, hence 0x80070002. It must be
  // set immediately before, as other system calls may overwrite it.
  SetLastError(2);
  EXPECT_EQ(Global::MakeFormatError(u"Opening x: ", 0), static_cast<HRESULT>(0x80070002));
  Raised r = ThreadError();
  EXPECT_EQ(r.description, u"Operation System Error");
  // rfind with position 0 can match only at the start, so this tests for a prefix; the system's
  // wording after it is left open.
  EXPECT_EQ(r.details.rfind(u"Opening x: ", 0), 0u);
  EXPECT_GT(r.details.size(), std::u16string(u"Opening x: ").size());  // the system's own text follows

  EXPECT_EQ(Global::MakeFormatError(353u, 5), static_cast<HRESULT>(0x80070005));
  EXPECT_EQ(ThreadError().details.rfind(u"Log Error : ", 0), 0u);

  Global::MakeFormatError2(u"Cannot open ", u"/tmp/x", 3);
  EXPECT_EQ(ThreadError().details.rfind(u"Cannot open /tmp/x", 0), 0u);
}

TEST_F(GlobalErrors, EachRaiseWritesAnErrorRecord) {
  CLogMQ queue(CLogMQ::kErrors);
  g_pLogMQ = &queue;
  Global::MakeQvError(SERVER_NOT_CONNECTED, u"d[ERR_SEP]the details", kConnectionClsid, GUID_NULL);
  Global::MakeQvError(SERVER_NOT_CONNECTED, u"no details", kConnectionClsid, GUID_NULL);
  // The queue is local, so the global pointer is cleared before it goes out of scope. The
  // ThreadError call below then empties the slot for later tests.
  g_pLogMQ = nullptr;
  ThreadError();

  std::u16string batch;
  EXPECT_EQ(queue.TakeBatch(batch, 10), 2u);
  CFrec records{CBstr(batch)};
  ASSERT_EQ(records.ReadRecord(), 1);
  EXPECT_EQ(records.Get(u"METHOD").View(), u"QvClient80.QvConnection");
  EXPECT_EQ(records.Get(u"TYPE").View(), u"ERR");
  // The record's text is the HRESULT followed by the details; the description "d" is dropped. The
  // second raise has no details, so its description takes their place.
  EXPECT_EQ(records.Get(u"Text0").View(), u"0x80040640 : the details");
  EXPECT_TRUE(records.Exists(u"Thread"));
  EXPECT_TRUE(records.Exists(u"StartTime"));
  EXPECT_FALSE(records.Exists(u"Clock"));
  ASSERT_EQ(records.ReadRecord(), 1);
  EXPECT_EQ(records.Get(u"Text0").View(), u"0x80040640 : no details");
}

TEST(QvErrorInfo, GettersCheckTheirPointers) {
  CQvErrorInfo* info = new CQvErrorInfo(u"d", u"x", u"s");
  EXPECT_EQ(info->GetDescription(nullptr), E_POINTER);
  EXPECT_EQ(info->get_Details(nullptr), E_POINTER);
  EXPECT_EQ(info->GetHelpContext(nullptr), E_POINTER);
  // Starts nonzero so that the getter's write of 0 shows; guid and other are preset for the same
  // reason.
  DWORD context = 7;
  EXPECT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 0u);
  GUID guid = kConnectionClsid;
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, GUID_NULL);
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(info->QueryInterface(ISupportErrorInfo::kIid, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // The object starts with one reference and the refused QueryInterface added none, so this
  // release is the last.
  EXPECT_EQ(info->Release(), 0u);
}

}  // namespace
