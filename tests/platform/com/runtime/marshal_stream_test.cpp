// The free-threaded marshaler and memory streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/marshal.h"
#include "platform/com/object.h"
#include "platform/com/stream.h"
#include "tests/platform/com/runtime/calc.h"

namespace qv::com::testing {
namespace {

// An object that aggregates the marshaler in its final construction, as
// the free-threaded classes of the system do.
class CFreeThreaded : public CComObjectRootEx<CComMultiThreadModel>, public IAlpha {
 public:
  // Queries for IMarshal are passed to the aggregated marshaler; this class implements none of its
  // methods itself.
  QV_INTERFACE_MAP_BEGIN(CFreeThreaded)
    QV_INTERFACE(IAlpha)
    QV_INTERFACE_AGGREGATE(IMarshal, marshaler_)
  QV_INTERFACE_MAP_END()
  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &marshaler_); }
  HRESULT Alpha(LONG* v) override { return *v = 1, S_OK; }

 private:
  // Filled by FinalConstruct and released with the object. If creating the marshaler fails, its
  // error becomes the result of the creation.
  CComPtr<IUnknown> marshaler_;
};

// The counterpart without a marshaler, which shows that the framework does not supply IMarshal by
// itself.
class CPlain : public CComObjectRootEx<CComMultiThreadModel>, public IAlpha {
 public:
  QV_INTERFACE_MAP_BEGIN(CPlain)
    QV_INTERFACE(IAlpha)
  QV_INTERFACE_MAP_END()
  HRESULT Alpha(LONG* v) override { return *v = 2, S_OK; }
};

// Holds one free-threaded object, its IMarshal and an empty stream, all new for each test. The
// tests write a marshaled pointer into the stream, rewind and read it back.
class MarshalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateObject<CFreeThreaded>(nullptr, IID_IAlpha, reinterpret_cast<void**>(&object_)), S_OK);
    ASSERT_EQ(object_->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal_)), S_OK);
    stream_ = SHCreateMemStream(nullptr, 0);
  }
  void TearDown() override {
    stream_->Release();
    marshal_->Release();
    object_->Release();
  }
  // Marshaling and unmarshaling both move the stream's position, so a test has to return to the
  // start before the same bytes can be read.
  void Rewind() {
    LARGE_INTEGER zero{};
    stream_->Seek(zero, STREAM_SEEK_SET, nullptr);
  }

  IAlpha* object_ = nullptr;
  IMarshal* marshal_ = nullptr;
  IStream* stream_ = nullptr;
};

TEST_F(MarshalTest, OnlyObjectsThatAggregateTheMarshalerAnswerIMarshal) {
  IUnknown* identity = nullptr;
  // marshal_ belongs to the inner marshaler, yet asking it for IUnknown must lead to the outer
  // object, as COM's identity rule demands of an aggregate.
  ASSERT_EQ(marshal_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(object_));
  identity->Release();
  CLSID cls{};
  EXPECT_EQ(marshal_->GetUnmarshalClass(IID_IAlpha, object_, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &cls), S_OK);
  EXPECT_EQ(cls, CLSID_InProcFreeMarshaler);

  IAlpha* plain = nullptr;
  ASSERT_EQ(CreateObject<CPlain>(nullptr, IID_IAlpha, reinterpret_cast<void**>(&plain)), S_OK);
  void* none = nullptr;
  EXPECT_EQ(plain->QueryInterface(IID_IMarshal, &none), E_NOINTERFACE);
  plain->Release();
}

TEST_F(MarshalTest, AMarshaledPointerIsUnmarshaledOnce) {
  ASSERT_EQ(marshal_->MarshalInterface(stream_, IID_IAlpha, object_, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL), S_OK);
  Rewind();
  IAlpha* got = nullptr;
  ASSERT_EQ(marshal_->UnmarshalInterface(stream_, IID_IAlpha, reinterpret_cast<void**>(&got)), S_OK);
  // Within the process the very same pointer comes back, not a proxy. It carries its own
  // reference, which is released next.
  EXPECT_EQ(got, object_);
  got->Release();
  // Back at the same bytes, so the refusal below comes from the marshaled pointer being used up
  // and not from reading at the end of the stream.
  Rewind();
  EXPECT_EQ(marshal_->UnmarshalInterface(stream_, IID_IAlpha, reinterpret_cast<void**>(&got)), E_INVALIDARG);
}

TEST_F(MarshalTest, TableMarshalingLastsUntilReleased) {
  // With the table flag, unmarshaling does not use up the entry: the loop succeeds twice on the
  // same bytes, and ReleaseMarshalData is what ends it.
  ASSERT_EQ(marshal_->MarshalInterface(stream_, IID_IAlpha, object_, MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLESTRONG),
            S_OK);
  for (int i = 0; i < 2; ++i) {
    Rewind();
    IAlpha* got = nullptr;
    ASSERT_EQ(marshal_->UnmarshalInterface(stream_, IID_IAlpha, reinterpret_cast<void**>(&got)), S_OK);
    got->Release();
  }
  Rewind();
  EXPECT_EQ(marshal_->ReleaseMarshalData(stream_), S_OK);
  Rewind();
  // The bytes are unchanged, but what they referred to has been given up, so a second release is
  // refused.
  EXPECT_EQ(marshal_->ReleaseMarshalData(stream_), E_INVALIDARG);
}

TEST_F(MarshalTest, BytesThatWereNotMarshaledHereLeadNowhere) {
  const struct {
    const char* what;
    // A string with its own length, because two cases contain zero bytes; a plain character
    // pointer would lose everything after the first of them.
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"too short", "QVFT"},
      {"wrong header", std::string("XXXXXXXX\x01\0\0\0\0\0\0\0", 16)},
      {"unknown token", std::string("QVFTM\0\0\x01\xff\xff\xff\xff\0\0\0\0", 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IStream* forged = SHCreateMemStream(reinterpret_cast<const BYTE*>(c.bytes.data()), static_cast<UINT>(c.bytes.size()));
    void* got = nullptr;
    EXPECT_EQ(marshal_->UnmarshalInterface(forged, IID_IAlpha, &got), E_INVALIDARG);
    EXPECT_EQ(got, nullptr);
    forged->Release();
  }
}

TEST(MemoryStreamTest, ReadsWritesAndSeeks) {
  // The length 5 leaves out the literal's terminating zero.
  IStream* s = SHCreateMemStream(reinterpret_cast<const BYTE*>("hello"), 5);
  ASSERT_NE(s, nullptr);
  // Returns the new position, or the HRESULT when the seek fails. Failure codes are negative and
  // positions are not, so one comparison can check either.
  auto seek = [&](LONGLONG to, DWORD origin) {
    LARGE_INTEGER move{};
    move.QuadPart = to;
    ULARGE_INTEGER at{};
    const HRESULT hr = s->Seek(move, origin, &at);
    return SUCCEEDED(hr) ? static_cast<LONGLONG>(at.QuadPart) : static_cast<LONGLONG>(hr);
  };
  // Returns just the bytes that were delivered: the buffer is cut to the reported count, so a
  // short read shows as a shorter string.
  auto read = [&](ULONG n) {
    std::string out(n, '\0');
    ULONG got = 0;
    s->Read(out.data(), n, &got);
    out.resize(got);
    return out;
  };
  EXPECT_EQ(seek(1, STREAM_SEEK_SET), 1);
  EXPECT_EQ(read(3), "ell");
  // Two back from the end of five bytes is position 3, which leaves "lo" to read however much is
  // asked for.
  EXPECT_EQ(seek(-2, STREAM_SEEK_END), 3);
  EXPECT_EQ(read(10), "lo");
  EXPECT_EQ(read(10), "");  // at the end: nothing, and no failure
  // From position 5 this would lead to -1. The next call fails for another reason: 7 is not one of
  // the three seek origins.
  EXPECT_EQ(seek(-6, STREAM_SEEK_CUR), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(seek(0, 7), STG_E_INVALIDFUNCTION);

  // Writing beyond the end fills the gap with zeros.
  EXPECT_EQ(seek(7, STREAM_SEEK_SET), 7);
  ULONG written = 0;
  ASSERT_EQ(s->Write("!", 1, &written), S_OK);
  STATSTG st{};
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
  // One byte written at position 7 makes the size 8.
  EXPECT_EQ(st.cbSize.QuadPart, 8u);
  EXPECT_EQ(seek(5, STREAM_SEEK_SET), 5);
  // The explicit length is needed, since a string built from the literal alone would end at its
  // first zero.
  EXPECT_EQ(read(3), std::string("\0\0!", 3));

  // A clone shares the bytes but not the position.
  IStream* clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  ULARGE_INTEGER size{};
  size.QuadPart = 2;
  // Cut through the original, then measured through the clone: both must report 2.
  ASSERT_EQ(s->SetSize(size), S_OK);
  ASSERT_EQ(clone->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 2u);

  IStream* copy = SHCreateMemStream(nullptr, 0);
  // The last read left the position at 8, past the new end, so the copy has to start from the
  // beginning again.
  EXPECT_EQ(seek(0, STREAM_SEEK_SET), 0);
  ULARGE_INTEGER all{}, got{}, put{};
  all.QuadPart = 100;
  // A hundred bytes are asked for and two exist; CopyTo succeeds and reports the two it read and
  // wrote.
  ASSERT_EQ(s->CopyTo(copy, all, &got, &put), S_OK);
  EXPECT_EQ(got.QuadPart, 2u);
  EXPECT_EQ(put.QuadPart, 2u);
  EXPECT_EQ(s->LockRegion(ULARGE_INTEGER{}, all, 0), STG_E_INVALIDFUNCTION);
  copy->Release();
  clone->Release();
  s->Release();
}

}  // namespace
}  // namespace qv::com::testing
