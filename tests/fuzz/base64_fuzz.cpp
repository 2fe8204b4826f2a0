// The share image arrives as Base64 from the page. Decoding is strict, so whatever it accepts is
// exactly what encoding its bytes gives back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = brevolin::base64_decode(text);
  if (auto* bytes = std::get_if<std::string>(&decoded)) {
    if (brevolin::base64_encode(*bytes) != text) std::abort();
  }
  return 0;
}
