// Any bytes: the strict reader must answer without crashing, and whatever it accepts must come
// back unchanged through the writer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/json_reader.h"
#include "util/json_writer.h"

namespace {

using brevolin::json::Kind;
using brevolin::json::Value;

// Rebuilds text from a parsed Value depth first, one Writer call per kind, and emits object
// members in their stored order so keys, their order and any duplicates survive the round trip.
void write(brevolin::json::Writer& w, const Value& v) {
  switch (v.kind) {
    case Kind::null: w.null(); break;
    case Kind::boolean: w.boolean(v.boolean); break;
    case Kind::unsigned_integer: w.number(v.u); break;
    case Kind::signed_integer: w.number(v.i); break;
    case Kind::floating: w.number(v.f); break;
    case Kind::string: w.string(v.text); break;
    case Kind::array:
      w.begin_array();
      for (const auto& item : v.items) write(w, item);
      w.end_array();
      break;
    case Kind::object:
      w.begin_object();
      for (const auto& [key, member] : v.members) {
        w.key(key);
        write(w, member);
      }
      w.end_object();
      break;
  }
}

// Structural equality, with object members compared pairwise by position, so the writer must keep
// both order and duplicate keys.
bool same(const Value& a, const Value& b) {
  // "-0" is a signed zero token that the writer prints as "0".
  if (a.kind == Kind::signed_integer && a.i == 0 && b.kind == Kind::unsigned_integer)
    return b.u == 0;
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::null: return true;
    case Kind::boolean: return a.boolean == b.boolean;
    case Kind::unsigned_integer: return a.u == b.u;
    case Kind::signed_integer: return a.i == b.i;
    case Kind::floating: return a.f == b.f;
    case Kind::string: return a.text == b.text;
    case Kind::array:
      if (a.items.size() != b.items.size()) return false;
      for (std::size_t k = 0; k < a.items.size(); ++k)
        if (!same(a.items[k], b.items[k])) return false;
      return true;
    case Kind::object:
      if (a.members.size() != b.members.size()) return false;
      for (std::size_t k = 0; k < a.members.size(); ++k)
        if (a.members[k].first != b.members[k].first ||
            !same(a.members[k].second, b.members[k].second))
          return false;
      return true;
  }
  // Reached only for a kind value outside the enumerators the switch lists.
  return false;
}

// Runs every typed getter on every node, whatever its kind, so the mismatched-type and
// out-of-range paths are exercised too; results are discarded and `why` only collects messages.
void touch(const Value& v) {
  std::string why;
  std::uint64_t u;
  std::uint32_t u32;
  std::int64_t i;
  float f;
  bool b;
  std::string s;
  std::vector<std::string> list;
  brevolin::json::get_u64(v, u, &why);
  brevolin::json::get_u32(v, u32, &why);
  brevolin::json::get_i64(v, i, &why);
  brevolin::json::get_f32(v, f, &why);
  brevolin::json::get_bool(v, b, &why);
  brevolin::json::get_string(v, s, &why);
  brevolin::json::get_string_list(v, list, &why);
  for (const auto& item : v.items) touch(item);
  for (const auto& [key, member] : v.members) touch(member);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = brevolin::json::parse(text);
  if (!parsed) {
    // A rejection must carry a message; an empty one aborts so the fuzzer reports it as a failure.
    if (parsed.error.empty()) std::abort();
    return 0;
  }
  // Getters run before writing, on the very tree that is then written and compared.
  touch(*parsed.value);
  brevolin::json::Writer w;
  write(w, *parsed.value);
  auto again = brevolin::json::parse(w.str());
  // The writer's output must parse again and match the first tree, so anything the reader accepts
  // must survive writing and reading back.
  if (!again || !same(*parsed.value, *again.value)) std::abort();
  return 0;
}
