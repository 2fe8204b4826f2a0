/*
 * Tests the Base64 codec, whose decoder returns either the bytes or a Base64Error; decode_text
 * folds both into one string so a single table can hold good and bad inputs. The decoder accepts
 * only canonical text: padding is required, and any fault is reported with the first place it
 * occurs.
 */
#include "util/base64.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

// An error comes back as "error: " plus its text, so an expected error can never be mistaken for
// decoded bytes.
std::string decode_text(std::string_view in) {
  auto out = base64_decode(in);
  if (auto* e = std::get_if<Base64Error>(&out)) return "error: " + e->text;
  return std::get<std::string>(out);
}

TEST(Base64, DecodesCanonicalText) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},        {"QQ==", "A"},        {"QUI=", "AB"},
      {"QUJD", "ABC"}, {"QUJDRA==", "ABCD"}, {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(decode_text(in), want) << in;
}

// QR== and QUJ= differ from the canonical QQ== and QUI= only in bits that padding drops, so they
// are refused as a last symbol that isn't canonical rather than decoded to the same bytes.
TEST(Base64, NamesTheFirstFault) {
  const std::pair<const char*, const char*> cases[] = {
      {"QUJ", "error: Invalid padding"},
      {"QQ", "error: Invalid padding"},
      {"QQ=", "error: Invalid padding"},
      {"QUJDQ", "error: Invalid input length: 5"},
      {"QUJD=", "error: Invalid symbol 61, offset 4."},
      {"QUJDQ=", "error: Invalid symbol 61, offset 5."},
      {"Q===", "error: Invalid symbol 61, offset 1."},
      {"QQ==QUJD", "error: Invalid symbol 61, offset 2."},
      {"QQ=A", "error: Invalid symbol 61, offset 2."},
      {"QU\nJD", "error: Invalid symbol 10, offset 2."},
      {"QUJ-", "error: Invalid symbol 45, offset 3."},
      {"QR==", "error: Invalid last symbol 82, offset 1."},
      {"QUJ=", "error: Invalid last symbol 74, offset 2."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(decode_text(in), want) << in;
}

// Encoding all 256 byte values and decoding them again checks every value in every position of a
// group.
TEST(Base64, EncodesWithPaddingAndRoundTrips) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("A"), "QQ==");
  EXPECT_EQ(base64_encode("AB"), "QUI=");
  EXPECT_EQ(base64_encode("ABC"), "QUJD");
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(decode_text(base64_encode(all)), all);
}

}  // namespace
}  // namespace brevolin
