/*
 * Returns the fixed internals script and splices it, in a script tag, into a page's HTML right
 * after the first head tag.
 */
#include "shell/hosts/web/page_internals.h"

#include <algorithm>
#include <cctype>

namespace brevolin {

std::string_view page_internals_script() {
  return "window.__BREVOLIN_INTERNALS__=Object.freeze({transport:\"http\","
         "invokePath:\"/api/invoke/\",eventsPath:\"/api/"
         "events\",tokenHeader:\"X-Brevolin-Token\"});";
}

std::string inject_page_internals(std::string_view html) {
  std::string tag = "<script>" + std::string(page_internals_script()) + "</script>";
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  // The lowered copy keeps the original's offsets, so '<HEAD lang=x>' is found too; with no
  // '<head' or no '>' after it, the tag goes first.
  std::size_t head = lower.find("<head");
  std::size_t at = head == std::string::npos ? std::string::npos : lower.find('>', head);
  std::string out(html);
  if (at == std::string::npos) return tag + out;
  out.insert(at + 1, tag);
  return out;
}

}  // namespace brevolin
