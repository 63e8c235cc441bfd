/*
 * Pins BodySignature to fixed digests of the default identifier followed by a body.
 */
#include "transport/wire/body_signature.h"

#include <gtest/gtest.h>

#include "transport/signature_identifier.h"

namespace qv::transport {
namespace {

TEST(BodySignature, IsUpperCaseHexOfSha256OverIdentifierThenBody) {
  // Computed independently of this code.
  EXPECT_EQ(BodySignature(kDefaultSignatureIdentifier, "hello"),
            "863D47D9040D8B136CB933A7BB3D9CFA1F283F5D16E12EA12970B802824EA7F0");
  // An empty body is signed too: the digest then covers the identifier alone.
  EXPECT_EQ(BodySignature(kDefaultSignatureIdentifier, ""),
            "1C345FE003FB90D4D193789018C5AFA4DA67374544BFDF58BF5299EEDEEF8E01");
  EXPECT_EQ(kDefaultSignatureIdentifier.size(), 38u);
}

}  // namespace
}  // namespace qv::transport
