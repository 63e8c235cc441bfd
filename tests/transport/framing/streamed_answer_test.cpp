// A final answer taken in as it arrives: wherever the transfer cuts the
// body (inside a packet header, inside a character, anywhere in the bytes
// the signature covers), the text, its UTF-8 verdict, the signature and the
// start kept are those of the whole answer, and nothing after it counts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "transport/request/logical_packet.h"
#include "transport/wire/answer_decoding.h"
#include "transport/wire/answer_stream.h"
#include "transport/wire/body_signature.h"

namespace qv::transport {
namespace {

constexpr std::u16string_view kIdentifier = u"identifier";
// How many leading payload bytes the stream is told to keep; Start() must equal the payload cut to
// this length, or all of it when it is shorter.
constexpr std::size_t kKept = 5;

// Receives a final payload from the reader piece by piece and passes it to an AnswerStream. The
// stream exists only after BeginFinalPayload, which supplies the announced size, so a piece before
// that would hit a null pointer.
class StreamSink final : public TFinalPayloadSink {
 public:
  void BeginFinalPayload(std::uint64_t size) override {
    ++begun;
    stream = std::make_unique<AnswerStream>(kIdentifier, size, size, kKept);
  }
  void FinalPayloadPiece(std::string_view bytes) override { stream->Append(bytes); }

  int begun = 0;
  std::unique_ptr<AnswerStream> stream;
};

struct Streamed {
  std::vector<std::string> progress;
  int finals = 0;
  DecodedAnswer decoded;
  std::string signature;
  std::string start;
  std::uint64_t size = 0;
};

// Feeds the pieces as the request thread does.
Streamed Feed(const std::vector<std::string_view>& pieces) {
  StreamSink sink;
  TLogicalPacketReader reader;
  // Set before the first Append, so that the final payload goes to the sink from its first byte.
  reader.StreamFinalPayloads(&sink);
  Streamed out;
  for (std::string_view piece : pieces) {
    if (reader.Kind() == PacketKind::kFinal && !reader.HeaderPending()) break;
    reader.Append(piece);
    while (!reader.Empty()) {
      const auto result = reader.ParsePacket(false, [&](std::string_view payload) {
        if (reader.Kind() != PacketKind::kFinal) {
          out.progress.emplace_back(payload);
          return;
        }
        // The bytes have already gone to the sink, so for a final packet the callback gets an
        // empty view and serves as the signal that the payload is complete.
        EXPECT_TRUE(reader.FinalPayloadStreamed());
        EXPECT_TRUE(payload.empty());
        ++out.finals;
        // Results are copied out here because the sink ends with this function.
        out.decoded = sink.stream->Finish();
        out.signature = sink.stream->Signature();
        out.start = sink.stream->Start();
        out.size = sink.stream->Size();
      });
      if (result != TLogicalPacketReader::Result::kCompleted || reader.Kind() == PacketKind::kFinal) break;
      reader.SetKind(PacketKind::kNone);
    }
  }
  // A second start would replace the stream and lose what it had collected.
  EXPECT_LE(sink.begun, 1);
  return out;
}

TEST(StreamedAnswer, EveryCutGivesTheWholeAnswer) {
  // The broken sequences mix a lead byte without its continuation, truncated three- and four-byte
  // forms, a surrogate (ED A0 80), a byte that UTF-8 does not use (FF) and overlong forms (E0 80
  // 80, C0 AF).
  const struct {
    const char* name;
    std::string payload;
  } cases[] = {
      {"ASCII, longer than a word", "{0: \"0123456789abcdefghij\"}"},
      {"two-byte characters", "\xC3\xA9t\xC3\xA9 \xC3\x9F\xC3\xBC"},
      {"three-byte characters", "\xE2\x82\xAC 12345678 \xE6\x97\xA5\xE6\x9C\xAC"},
      {"four-byte characters", "\xF0\x9F\x98\x80 ok \xF0\x9D\x84\x9E"},
      {"broken sequences", "\xC3\x28 \xE2\x82 \xF0\x9F\x98 \xED\xA0\x80 \xFF \xE0\x80\x80 \xC0\xAF z"},
      {"cut short at the end", "abc \xE2\x82"},
      {"a 0 byte", std::string("abc\0def", 7)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    // The packets around the answer must leave no trace in its text or signature: "abc" is
    // reported as progress, and "more" comes after the final packet and is dropped.
    const std::string body = "<P,3>abc<R," + std::to_string(c.payload.size()) + ">" + c.payload + "<P,4>more";
    const DecodedAnswer whole = DecodeAnswer(c.payload);
    const std::string signature = BodySignature(kIdentifier, c.payload);
    const std::string_view all(body);
    // A failing ASSERT_EQ leaves only this lambda, which is why the loops below look at HasFailure
    // themselves.
    auto check = [&](const std::vector<std::string_view>& pieces, std::size_t i, std::size_t j) {
      const Streamed got = Feed(pieces);
      const std::string where = std::string(c.name) + ", cut at " + std::to_string(i) + " and " + std::to_string(j);
      ASSERT_EQ(got.finals, 1) << where;
      EXPECT_EQ(got.progress, std::vector<std::string>{"abc"}) << where;
      EXPECT_EQ(got.decoded.text, whole.text) << where;
      EXPECT_EQ(got.decoded.wellFormed, whole.wellFormed) << where;
      EXPECT_EQ(got.decoded.holdsZero, whole.holdsZero) << where;
      EXPECT_EQ(got.signature, signature) << where;
      EXPECT_EQ(got.start, c.payload.substr(0, kKept)) << where;
      EXPECT_EQ(got.size, c.payload.size()) << where;
    };
    // Every cut into two and into three pieces (an empty piece included).
    for (std::size_t i = 0; i <= body.size(); ++i) {
      // Starting j at i allows an empty middle piece, and j at the end leaves an empty third. A
      // body of 20 bytes would be checked in 21 * 22 / 2 = 231 ways.
      for (std::size_t j = i; j <= body.size(); ++j) {
        check({all.substr(0, i), all.substr(i, j - i), all.substr(j)}, i, j);
        if (::testing::Test::HasFailure()) return;
      }
    }
    // Byte by byte.
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < body.size(); ++i) bytes.push_back(all.substr(i, 1));
    // The two positions merely label a failure here.
    check(bytes, 1, 1);
  }
}

TEST(StreamedAnswer, TheWholeWayAndThePieceWayDecodeAlike) {
  // Every byte value at every place around a cut, against the whole.
  for (int value = 0x80; value <= 0xFF; ++value) {
    // The tails complete, cut short or break what the byte before them announces: C3 with one 80
    // is whole, E2 with one is not. The euro sign after them shows whether decoding finds its way
    // back.
    for (const char* tail : {"", "\x80", "\x80\x80", "\x80\x80\x80", "A"}) {
      const std::string bytes = std::string("ab") + static_cast<char>(value) + tail + "\xE2\x82\xAC";
      const DecodedAnswer whole = DecodeAnswer(bytes);
      for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        AnswerDecoder decoder;
        decoder.Append(std::string_view(bytes).substr(0, cut));
        decoder.Append(std::string_view(bytes).substr(cut));
        const DecodedAnswer pieces = decoder.Finish();
        ASSERT_EQ(pieces.text, whole.text) << value << " cut at " << cut;
        ASSERT_EQ(pieces.wellFormed, whole.wellFormed) << value << " cut at " << cut;
      }
    }
  }
}

TEST(StreamedAnswer, ALargeAnswerIsSignedBesideTheTransfer) {
  // Large enough for the digest to run on the thread given, and one whose
  // text's pages are made present on two more; pieces of odd sizes cut the
  // three-byte characters everywhere.
  struct Case {
    std::size_t bytes;
    std::size_t jobs;
  };
  for (const Case& c : {Case{kBesideFrom + 1000, 2}, Case{std::size_t{17} << 20, 4}}) {
    std::string payload;
    while (payload.size() < c.bytes) payload += "value \xE2\x82\xAC\xC3\xA9 ";
    const DecodedAnswer whole = DecodeAnswer(payload);
    // The text repeats every 12 bytes. 4093 leaves a remainder of 1 and 65537 one of 5, so
    // successive cuts wander through the pattern instead of falling on the same place.
    for (std::size_t piece : {std::size_t{4093}, std::size_t{65537}, payload.size()}) {
      SCOPED_TRACE(testing::Message() << payload.size() << " bytes in pieces of " << piece);
      // Declared outside the block below, so the stream is destroyed first and the threads of its
      // jobs are joined afterwards.
      std::vector<std::thread> threads;
      DecodedAnswer decoded;
      std::string signature;
      {
        AnswerStream stream(kIdentifier, payload.size(), payload.size(), kKept, [&threads](std::function<void()> job) {
          threads.emplace_back(std::move(job));
          return true;
        });
        for (std::size_t at = 0; at < payload.size(); at += piece)
          stream.Append(std::string_view(payload).substr(at, piece));
        decoded = stream.Finish();
        signature = stream.Signature();
      }
      for (std::thread& t : threads) t.join();
      EXPECT_EQ(threads.size(), c.jobs);
      // Compared as a bool, which keeps a mismatch from printing megabytes of text.
      EXPECT_TRUE(decoded.text == whole.text);
      EXPECT_TRUE(decoded.wellFormed);
      EXPECT_EQ(signature, BodySignature(kIdentifier, payload));
    }
  }
}

}  // namespace
}  // namespace qv::transport
