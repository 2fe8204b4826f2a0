// JSON text writer shared by every record that leaves the program (frames, command answers,
// history.json, config.json, actions.json). Keys are written in call order; the caller writes
// every key, absent values as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin::json {

class Writer {
 public:
  // pretty: two-space indentation in the layout of config.json (empty containers stay "[]"/"{}").
  explicit Writer(bool pretty = false) : pretty_(pretty) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void null();
  void boolean(bool v);
  void number(std::int64_t v);
  void number(std::uint64_t v);
  void number(int v) { number(static_cast<std::int64_t>(v)); }
  void number(unsigned v) { number(static_cast<std::uint64_t>(v)); }
  void number(long long v) { number(static_cast<std::int64_t>(v)); }
  void number(unsigned long long v) { number(static_cast<std::uint64_t>(v)); }
  // Floats in the shortest text that reads back at their own width; NaN and infinities as null.
  void number(double v);
  void number(float v);
  void string(std::string_view v);
  // Pre-serialised JSON (for example a cached sub-document) inserted as one value.
  void raw(std::string_view json);

  // Convenience: key followed by value.
  template <typename T>
  void field(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

  void value(bool v) { boolean(v); }
  void value(std::string_view v) { string(v); }
  void value(const std::string& v) { string(v); }
  void value(const char* v) { string(v); }
  void value(std::nullptr_t) { null(); }
  template <typename T>
  requires std::is_arithmetic_v<T> &&(!std::is_same_v<T, bool>)void value(T v) { number(v); }
  template <typename T>
  void value(const std::optional<T>& v) {
    if (v)
      value(*v);
    else
      null();
  }
  template <typename T>
  void value(const std::vector<T>& list) {
    begin_array();
    for (const auto& item : list) value(item);
    end_array();
  }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_indent();

  struct Level {
    bool object;
    bool empty = true;
  };
  std::string out_;
  std::vector<Level> stack_;
  bool pretty_;
  bool after_key_ = false;
};

// Text forms used by the writer, exposed for tests and for callers that build text by hand.
std::string format_f64(double v);  // "null" when not finite
std::string format_f32(float v);
void append_escaped(std::string& out, std::string_view text);  // with the quotes
std::string quote(std::string_view text);

}  // namespace brevolin::json
