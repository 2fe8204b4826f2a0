/*
 * Turns values into JSON text. format_float lays out shortest round-trip digits, append_escaped
 * quotes strings and repairs bad UTF-8, and Writer appends everything to one buffer. Writer keeps
 * a stack with one level per open object or array, recording whether that container has taken a
 * value yet, so before_value can decide on a comma and, in pretty mode, a newline and indent. key
 * sets after_key_ so that the value after it is written straight after the colon. Each end call
 * must close the container opened by the matching begin call.
 */
#include "util/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "util/text.h"

namespace brevolin::json {
namespace {

// Lays out the shortest round-trip digits the way serde/ryu do, so that numbers read the same
// as they always have in our files: fixed notation for moderate exponents (always with a
// fractional part), scientific with a bare exponent ("1e16", "1.5e-7") otherwise.
template <typename F>
std::string format_float(F v, int fixed_max, int small_min) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  // Scientific form gives the shortest digits and the exponent separately: 1.5e-7 comes out as
  // "1.5e-07", so digits is "15" and exp10 is -7.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  std::size_t pos = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    pos = 1;
  }
  auto e_pos = sci.find('e');
  std::string digits;
  for (std::size_t i = pos; i < e_pos; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  int exp10 = 0;
  // from_chars takes no leading '+', so it is skipped, while a '-' is parsed as part of the
  // number.
  std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exp10);
  // Zero prints as "0e+00" and becomes "0.0", or "-0.0" for negative zero, because the sign is
  // already written.
  if (digits == "0") {
    out += "0.0";
    return out;
  }
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;   // position of the decimal point relative to the digits
  const int k = kk - length;  // exponent of the last digit
  // Worked cases for doubles: 100 (digits "1", kk 3) pads to "100.0"; 123.45 (kk 3) splits to
  // "123.45"; 0.001 (kk -2) gives "0.001"; 1.5e-7 (kk -6, not above -5) and 1e16 (kk 17, past 16)
  // fall through to scientific form.
  if (k >= 0 && kk <= fixed_max) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= fixed_max) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > small_min && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace

std::string format_f64(double v) { return format_float(v, 16, -5); }
// Floats switch to scientific form sooner at the large end (past 13 integer digits) and later at
// the small end (kk must be above -6).
std::string format_f32(float v) { return format_float(v, 13, -6); }

void append_escaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    // Each maximal ill-formed part becomes one U+FFFD, as everywhere else we repair text.
    const Utf8Char ch = decode_utf8(text, i);
    // Valid multi-byte sequences are copied as written, and in either case i advances by the
    // length that decode_utf8 reports.
    if (ch.valid)
      out.append(text.substr(i, ch.len));
    else
      out += "\xEF\xBF\xBD";
    i += ch.len;
  }
  out.push_back('"');
}

std::string quote(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(stack_.size() * 2, ' ');
}

void Writer::before_value() {
  // A value after a key goes straight after the colon, with no comma and no newline.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& top = stack_.back();
  if (!top.empty) out_.push_back(',');
  top.empty = false;
  if (pretty_) newline_indent();
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  stack_.push_back({true});
}

void Writer::end_object() {
  // The level is popped before indenting so that the closing bracket lines up with its parent, and
  // an empty container stays "{}" or "[]" on one line.
  bool empty = stack_.back().empty;
  stack_.pop_back();
  if (pretty_ && !empty) newline_indent();
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back({false});
}

void Writer::end_array() {
  bool empty = stack_.back().empty;
  stack_.pop_back();
  if (pretty_ && !empty) newline_indent();
  out_.push_back(']');
}

void Writer::key(std::string_view name) {
  before_value();
  append_escaped(out_, name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void Writer::number(std::int64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::number(std::uint64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::number(double v) {
  before_value();
  out_ += format_f64(v);
}

void Writer::number(float v) {
  before_value();
  out_ += format_f32(v);
}

void Writer::string(std::string_view v) {
  before_value();
  append_escaped(out_, v);
}

void Writer::raw(std::string_view json) {
  before_value();
  out_.append(json);
}

}  // namespace brevolin::json
