/*
 * Converts a parsed nlohmann document into the reader's Value tree by recursion, mapping each
 * nlohmann type to one Kind. A binary value, or a container nested past kMaxDepth, aborts the
 * whole conversion, and the partly built tree is then dropped.
 */
#include "util/json_nlohmann.h"

namespace brevolin::json {
namespace {

bool convert(const nlohmann::json& in, Value& out, std::size_t depth) {
  using T = nlohmann::json::value_t;
  switch (in.type()) {
    case T::null:
    case T::discarded: out.kind = Kind::null; return true;
    case T::boolean:
      out.kind = Kind::boolean;
      out.boolean = in.get<bool>();
      return true;
    case T::number_unsigned:
      out.kind = Kind::unsigned_integer;
      out.u = in.get<std::uint64_t>();
      return true;
    case T::number_integer:
      out.kind = Kind::signed_integer;
      out.i = in.get<std::int64_t>();
      return true;
    case T::number_float:
      out.kind = Kind::floating;
      out.f = in.get<double>();
      return true;
    case T::string:
      out.kind = Kind::string;
      out.text = in.get_ref<const std::string&>();
      return true;
    case T::binary: out.kind = Kind::null; return false;
    case T::array:
    case T::object: break;
  }
  // Containers at depths 0 to kMaxDepth - 1 are accepted, the same number of nested containers
  // that the SAX Builder allows.
  if (depth >= kMaxDepth) return false;
  if (in.is_array()) {
    out.kind = Kind::array;
    out.items.resize(in.size());
    std::size_t k = 0;
    for (const auto& item : in)
      if (!convert(item, out.items[k++], depth + 1)) return false;
    return true;
  }
  out.kind = Kind::object;
  out.members.reserve(in.size());
  for (auto it = in.begin(); it != in.end(); ++it) {
    // The member is appended before its value is converted, so the recursion writes straight into
    // its final place.
    out.members.push_back(Member{it.key(), Value{}});
    if (!convert(it.value(), out.members.back().second, depth + 1)) return false;
  }
  return true;
}

}  // namespace

std::optional<Value> from_nlohmann(const nlohmann::json& doc) {
  Value v;
  if (!convert(doc, v, 0)) return std::nullopt;
  return v;
}

}  // namespace brevolin::json
