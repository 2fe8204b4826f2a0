/*
 * Checks the command argument reader. parse_args_object accepts only a JSON object, or empty text,
 * within a nesting limit. ArgReader, given the command name and that object, reads one typed key
 * per call. On failure it throws ArgError, whose text names the key and the command and then gives
 * a reason naming the kind of value found and the type expected.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

// Parses the text, runs one read on a reader for command cmd, and returns the ArgError text, or an
// empty string when nothing is thrown.
std::string error_of(const std::string& args_text,
                     const std::function<void(const ArgReader&)>& read) {
  auto args = parse_args_object(args_text);
  EXPECT_TRUE(args.has_value());
  try {
    read(ArgReader("cmd", *args));
  } catch (const ArgError& e) {
    return e.what();
  }
  return "";
}

TEST(Args, ReasonsByKind) {
  struct Case {
    std::string args;
    std::function<void(const ArgReader&)> read;
    std::string error;
  };
  auto u64 = [](const ArgReader& a) { a.unsigned64("hours"); };
  auto text = [](const ArgReader& a) { a.text("id"); };
  // Integers and floats are told apart by their JSON text: -1 is an integer out of range for u64,
  // 1.5 and 1e2 are floating point, 18446744073709551615 is the largest u64 accepted, and one more
  // is reported as floating point. Strings are quoted in the reason, null and arrays are named by
  // kind, an optional key set to null reads as absent, and unread keys are ignored.
  const Case cases[] = {
      {R"({})", text, "invalid args `id` for command `cmd`: command cmd missing required key id"},
      {R"({"id":null})", text,
       "invalid args `id` for command `cmd`: invalid type: null, expected a string"},
      {R"({"id":"x"})", text, ""},
      {R"({"hours":-1})", u64,
       "invalid args `hours` for command `cmd`: invalid value: integer `-1`, expected u64"},
      {R"({"hours":1.5})", u64,
       "invalid args `hours` for command `cmd`: invalid type: floating point `1.5`, expected u64"},
      {R"({"hours":1e2})", u64,
       "invalid args `hours` for command `cmd`: invalid type: floating point `1e2`, expected u64"},
      {R"({"hours":18446744073709551615})", u64, ""},
      {R"({"hours":18446744073709551616})", u64,
       "invalid args `hours` for command `cmd`: invalid type: floating point "
       "`18446744073709551616`, expected u64"},
      {R"({"hours":"2"})", u64,
       "invalid args `hours` for command `cmd`: invalid type: string \"2\", expected u64"},
      {R"({"id":4294967296})", [](const ArgReader& a) { a.unsigned32("id"); },
       "invalid args `id` for command `cmd`: invalid value: integer `4294967296`, expected u32"},
      {R"({"on":1})", [](const ArgReader& a) { a.boolean("on"); },
       "invalid args `on` for command `cmd`: invalid type: integer `1`, expected a boolean"},
      {R"({"route":null,"other":5})",
       [](const ArgReader& a) { EXPECT_FALSE(a.optional_text("route")); }, ""},
      {R"({"v":[1]})", [](const ArgReader& a) { a.number("v"); },
       "invalid args `v` for command `cmd`: invalid type: sequence, expected f32"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.args, c.read), c.error) << c.args;
}

// Empty text counts as an object, and brackets inside a string add no depth; a top-level array or
// null, text after the object, and 100,000 nested arrays are all refused.
TEST(Args, OnlyObjectsWithinDepth) {
  EXPECT_TRUE(parse_args_object(""));
  EXPECT_TRUE(parse_args_object(" {\"a\":\"[[[[\"} "));
  EXPECT_FALSE(parse_args_object("[]"));
  EXPECT_FALSE(parse_args_object("{\"a\":1} x"));
  EXPECT_FALSE(parse_args_object("null"));
  EXPECT_FALSE(
      parse_args_object("{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}"));
}

}  // namespace
}  // namespace brevolin
