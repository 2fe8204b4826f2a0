/*
 * Builds a string by splicing arguments into a template in one left-to-right pass; argument text
 * is never rescanned, and arguments beyond the last "{}" are ignored.
 */
#include "util/fill.h"

namespace brevolin {

std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::size_t extra = 0;
  for (std::string_view a : args) extra += a.size();
  std::string out;
  out.reserve(tmpl.size() + extra);
  auto next = args.begin();
  std::size_t i = 0;
  while (i < tmpl.size()) {
    const std::size_t open = tmpl.find("{}", i);
    if (open == std::string_view::npos) {
      out.append(tmpl.substr(i));
      break;
    }
    out.append(tmpl.substr(i, open - i));
    if (next != args.end()) out.append(*next++);
    i = open + 2;
  }
  return out;
}

}  // namespace brevolin
