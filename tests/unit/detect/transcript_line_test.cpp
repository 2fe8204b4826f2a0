/*
 * Tests TranscriptLineParser::parse, which classes one line as object, not_object or bad_utf8 and
 * fills a TranscriptLine with what it found. Those facts are whether the line is an assistant
 * line, whether it has a message, its timestamp in milliseconds, the model, usage counters, the
 * tool-use count, and the message and request ids.
 */
#include <gtest/gtest.h>

#include <string>

#include "detect/claude_code/transcript_line.h"

namespace brevolin {
namespace {

// The copy is padded with kLinePadding spaces, but only text.size() is passed, so the parser may
// read past the line's end into the padding. One static parser serves every call.
LineParse parse(const std::string& text, TranscriptLine& out) {
  static TranscriptLineParser parser;
  std::string padded = text + std::string(kLinePadding, ' ');
  return parser.parse(padded.data(), text.size(), out);
}

TEST(TranscriptLine, AssistantLineFacts) {
  TranscriptLine l;
  ASSERT_EQ(
      parse(R"({"type":"assistant","timestamp":"2025-03-01T12:00:00.123Z","requestId":"r1",)"
            R"("message":{"id":"m1","model":"claude-opus-4-6","usage":{"input_tokens":10,)"
            R"("output_tokens":20,"cache_read_input_tokens":30,"cache_creation_input_tokens":40},)"
            R"("content":[{"type":"tool_use","id":"t"},{"type":"text","text":"hi"},)"
            R"({"type":"tool_use"},"tool_use",{"name":"x"}]}})",
            l),
      LineParse::object);
  EXPECT_TRUE(l.assistant);
  EXPECT_TRUE(l.has_message);
  EXPECT_EQ(l.time, 1'740'830'400'123u);
  EXPECT_EQ(l.model, "claude-opus-4-6");
  ASSERT_TRUE(l.usage);
  EXPECT_EQ(l.usage->input, 10u);
  EXPECT_EQ(l.usage->output, 20u);
  EXPECT_EQ(l.usage->cache_read, 30u);
  EXPECT_EQ(l.usage->cache_write, 40u);
  // Only objects in the content array whose type is "tool_use" count. The bare string "tool_use"
  // and the object without a type do not.
  EXPECT_EQ(l.tool_calls, 2u);
  EXPECT_EQ(l.message_id, "m1");
  EXPECT_EQ(l.request_id, "r1");
}

TEST(TranscriptLine, Shapes) {
  TranscriptLine l;
  // The type is compared case-sensitively, so "Assistant" is not an assistant line.
  EXPECT_EQ(parse(R"({"type":"Assistant","message":{}})", l), LineParse::object);
  EXPECT_FALSE(l.assistant);
  EXPECT_EQ(parse(R"({"type":"assistant","message":"text"})", l), LineParse::object);
  EXPECT_TRUE(l.has_message);
  EXPECT_FALSE(l.usage);
  EXPECT_EQ(parse(R"({"type":"assistant"})", l), LineParse::object);
  EXPECT_FALSE(l.has_message);
  // Counter values that are fractional in form, negative, written with an exponent, or strings
  // each read as 0, while usage itself is still present.
  EXPECT_EQ(
      parse(R"({"type":"assistant","message":{"usage":{"input_tokens":12.0,"output_tokens":-3,)"
            R"("cache_read_input_tokens":1e3,"cache_creation_input_tokens":"5"}}})",
            l),
      LineParse::object);
  ASSERT_TRUE(l.usage);
  EXPECT_EQ(l.usage->input + l.usage->output + l.usage->cache_read + l.usage->cache_write, 0u);
  EXPECT_EQ(parse(R"({"message":{"model":""}})", l), LineParse::object);
  EXPECT_EQ(l.model, "");
  // A non-string timestamp gives no time.
  EXPECT_EQ(parse(R"({"timestamp":17})", l), LineParse::object);
  EXPECT_FALSE(l.time);
}

TEST(TranscriptLine, NotJsonObjects) {
  // The cases are non-objects and broken JSON: trailing content, a bad literal, a trailing comma,
  // bad or short escapes, lone or reversed surrogates, a raw tab inside a string, and an error
  // nested deep in content.
  const char* cases[] = {
      "",
      "[1,2]",
      "42",
      "\"assistant\"",
      "{",
      R"({"type":"assistant"} {"x":1})",
      R"({"type":"assistant"} x)",
      R"({"type":"assistant","a":tru})",
      R"({"type":"assistant","a":[1,]})",
      R"({"type":"assistant","a":"\q"})",
      R"({"type":"assistant","a":"\u12"})",
      R"({"type":"assistant","a":"\ud800"})",
      R"({"type":"assistant","a":"\udc00\ud800"})",
      R"({"type":"assistant","a":"\ud800\u0041"})",
      "{\"type\":\"assistant\",\"a\":\"tab\there\"}",
      R"({"type":"assistant","message":{"content":[{"type":"tool_use","x":nul}]}})",
  };
  TranscriptLine l;
  for (const char* c : cases) EXPECT_EQ(parse(c, l), LineParse::not_object) << c;
  // Nesting 5000 arrays deep is rejected as not an object.
  std::string deep = "{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
  EXPECT_EQ(parse(deep, l), LineParse::not_object);
}

// Escapes must be valid even in fields the parser does not keep.
TEST(TranscriptLine, EscapesInUnusedStrings) {
  TranscriptLine l;
  EXPECT_EQ(parse(R"({"a":"q\"uote\\","b":"\\","c":"\ud83d\ude00 \u00e9\n\/\b\f\r\t"})", l),
            LineParse::object);
}

TEST(TranscriptLine, InvalidUtf8IsToldApart) {
  TranscriptLine l;
  // Invalid UTF-8 is reported as bad_utf8, not not_object. The truncated two-byte sequence also
  // gives bad_utf8, even though that object is never closed.
  EXPECT_EQ(parse("{\"type\":\"assistant\",\"x\":\"\xff\"}", l), LineParse::bad_utf8);
  EXPECT_EQ(parse("{\"x\":\"\xc3\"", l), LineParse::bad_utf8);
  EXPECT_EQ(parse("{\"x\":\"\xc3\xa9\"}", l), LineParse::object);
}

}  // namespace
}  // namespace brevolin
