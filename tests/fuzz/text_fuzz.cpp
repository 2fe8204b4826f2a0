// Any bytes, as a command line or device name would bring them: the UTF-8 helpers must not read
// out of bounds, and what they promise about their results must hold.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevolin;
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  const std::string valid = to_valid_utf8(in);
  check(is_valid_utf8(valid));
  check(is_valid_utf8(in) == (valid == in));
  check(count_chars(valid) == count_chars(in));
  check(to_valid_utf8(to_lower(valid)) == to_lower(valid));

  const std::size_t n = size % 17;
  const std::string_view chars = cut_chars(in, n);
  check(in.substr(0, chars.size()) == chars && count_chars(chars) == std::min(n, count_chars(in)));
  const std::string_view bytes = cut_bytes(valid, n);
  check(bytes.size() <= n && is_valid_utf8(bytes));

  const std::string_view trimmed = trim_unicode_space(in);
  for (std::string_view word : split_unicode_space(in)) {
    check(!word.empty());
    check(trim_unicode_space(word) == word);
  }
  check(split_unicode_space(trimmed).size() == split_unicode_space(in).size());
  return 0;
}
