// Cutting answer bodies into logical packets.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "transport/request/logical_packet.h"

namespace qv::transport {
namespace {

using Result = TLogicalPacketReader::Result;

struct Seen {
  PacketKind kind;
  std::string payload;
};

// Feeds the chunks and parses as the request thread does: a final packet's
// payload is moved out of the reader, and after it the rest is not looked
// at.
std::vector<Seen> Feed(TLogicalPacketReader& reader, const std::vector<std::string>& chunks, bool* noPacket = nullptr) {
  std::vector<Seen> seen;
  for (const std::string& chunk : chunks) {
    // A final kind without a pending header means the last packet is complete, so later chunks are
    // ignored. While its payload is still incomplete, HeaderPending stays true and chunks keep
    // flowing in.
    if (reader.Kind() == PacketKind::kFinal && !reader.HeaderPending()) break;
    reader.Append(chunk);
    while (!reader.Empty()) {
      std::string payload;
      const Result result = reader.ParsePacket(false, [&](std::string_view p) {
        if (reader.Kind() == PacketKind::kFinal)
          payload = reader.TakeFinalPayload();
        else
          payload.assign(p);
      });
      // Set but not cleared here, so one flag can gather the verdict over several calls.
      if (result == Result::kNoPacket && noPacket) *noPacket = true;
      // Leaves the rest for the next chunk, since another try without more bytes could loop
      // without end.
      if (result != Result::kCompleted) break;
      seen.push_back({reader.Kind(), payload});
      if (reader.Kind() == PacketKind::kFinal) break;
      // The caller puts the kind back, so the next packet is judged by its own header.
      reader.SetKind(PacketKind::kNone);
    }
  }
  return seen;
}

TEST(LogicalPacket, Bodies) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::pair<PacketKind, std::string>> packets;
    bool pending;
  };
  // A payload is measured by its announced size, not by searching for brackets: "<R,7>" takes all
  // seven bytes of "<R,1>x>". The split header cuts 10 between its digits, which must not be read
  // as 1. The binary body needs its explicit length of 8, five header bytes and three of payload,
  // because it holds a zero byte.
  const Case cases[] = {
      {"final", {"<R,5>hello"}, {{PacketKind::kFinal, "hello"}}, false},
      {"progress then final", {"<P,3>abc<R,2>ok"}, {{PacketKind::kProgress, "abc"}, {PacketKind::kFinal, "ok"}}, false},
      {"header split", {"<R,1", "0>0123456789"}, {{PacketKind::kFinal, "0123456789"}}, false},
      {"payload split", {"<R,10>0123", "456", "789"}, {{PacketKind::kFinal, "0123456789"}}, false},
      {"announced 10, got 4", {"<R,10>abcd"}, {}, true},
      {"after the final packet", {"<R,2>ok<P,1>x", "<R,3>bad"}, {{PacketKind::kFinal, "ok"}}, false},
      {"switch", {"<S,0>"}, {{PacketKind::kSwitch, ""}}, false},
      {"retry", {"<T,0>"}, {{PacketKind::kRetry, ""}}, false},
      {"empty final", {"<R,0>"}, {{PacketKind::kFinal, ""}}, false},
      {"payload with brackets", {"<R,7><R,1>x>"}, {{PacketKind::kFinal, "<R,1>x>"}}, false},
      {"binary payload", {std::string("<R,3>\0\1\2", 8)}, {{PacketKind::kFinal, std::string("\0\1\2", 3)}}, false},
  };
  for (const Case& c : cases) {
    TLogicalPacketReader reader;
    const auto seen = Feed(reader, c.chunks);
    ASSERT_EQ(seen.size(), c.packets.size()) << c.name;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].kind, c.packets[i].first) << c.name;
      EXPECT_EQ(seen[i].payload, c.packets[i].second) << c.name;
    }
    EXPECT_EQ(reader.HeaderPending(), c.pending) << c.name;
  }
}

TEST(LogicalPacket, PendingPacketKeepsItsSize) {
  TLogicalPacketReader reader;
  Feed(reader, {"<R,10>abcd"});
  // Size is the announced 10, not the 4 bytes that have arrived.
  EXPECT_EQ(reader.Size(), 10);
  EXPECT_EQ(reader.Kind(), PacketKind::kFinal);
  EXPECT_TRUE(reader.HeaderPending());
  EXPECT_FALSE(reader.Empty());
}

TEST(LogicalPacket, ItemsOfTheHeader) {
  TLogicalPacketReader reader;
  Feed(reader, {"<R,2,HasProgress=Y,Other=1,junk>ok"});
  EXPECT_EQ(reader.Parameter(u"HasProgress"), u"Y");
  EXPECT_EQ(reader.Parameter(u"hasprogress"), u"Y");
  EXPECT_EQ(reader.Parameter(u"Other"), u"1");
  EXPECT_EQ(reader.Parameters().size(), 2u);  // "junk" has no "="
  EXPECT_FALSE(reader.Parameter(u"Missing").has_value());
}

TEST(LogicalPacket, WhatIsNoPacket) {
  // Each body contains a ">", so the header has an end and its content decides: unknown kind, size
  // not a number, negative or absent, no kind, no opening bracket.
  const char* bodies[] = {"<X,0>", "<R,abc>xyz", "<R,-1>", "<R>", "<,5>hello", "no header at all>"};
  for (const char* body : bodies) {
    TLogicalPacketReader reader;
    bool noPacket = false;
    EXPECT_TRUE(Feed(reader, {body}, &noPacket).empty()) << body;
    EXPECT_TRUE(noPacket) << body;
    EXPECT_EQ(reader.Kind(), PacketKind::kFinal) << body;
  }
  // An unknown kind records a parameter that the retry rule never reads.
  TLogicalPacketReader reader;
  Feed(reader, {"<X,0>"});
  EXPECT_FALSE(reader.Parameter(u"HasProgress").has_value());
  ASSERT_EQ(reader.Parameters().size(), 1u);
  // Stored with blanks around the equals sign, unlike a header item such as "Other=1", and a
  // lookup by the bare name does not find it.
  EXPECT_EQ(reader.Parameters()[0], u"HasProgress = N");
}

TEST(LogicalPacket, HeaderSearchIsBounded) {
  TLogicalPacketReader reader;
  // Four such pieces fill the limit without a ">" and are still tolerated; the single byte after
  // them goes over it. This needs a limit divisible by four.
  const std::string noise(kMaxPacketHeaderBytes / 4, 'x');
  bool noPacket = false;
  for (int i = 0; i < 4 && !noPacket; ++i) Feed(reader, {noise}, &noPacket);
  EXPECT_FALSE(noPacket);
  Feed(reader, {"x"}, &noPacket);
  EXPECT_TRUE(noPacket);
}

TEST(LogicalPacket, AnyCuttingGivesTheSamePackets) {
  std::string body;
  std::vector<std::string> payloads;
  for (int i = 0; i < 40; ++i) {
    // Sizes jump about below 300: 0 for i = 0, 37 for 1, 296 for 8, then 33 for 9, so an empty
    // payload is among them.
    std::string payload(static_cast<std::size_t>(i * 37 % 300), static_cast<char>('a' + i % 26));
    body += "<P," + std::to_string(payload.size()) + ">" + payload;
    payloads.push_back(payload);
  }
  body += "<R,4>done";
  payloads.push_back("done");
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < body.size();) {
      // A chunk of up to 700 bytes can hold part of a packet or several. The fixed seed makes a
      // failing round repeatable.
      const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 700)(random);
      chunks.push_back(body.substr(at, n));
      at += n;
    }
    TLogicalPacketReader reader;
    const auto seen = Feed(reader, chunks);
    ASSERT_EQ(seen.size(), payloads.size()) << round;
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].payload, payloads[i]) << round << " " << i;
    EXPECT_EQ(seen.back().kind, PacketKind::kFinal);
  }
}

}  // namespace
}  // namespace qv::transport
