// Any bytes as config.json, history.json or actions.json: the readers must answer without
// crashing, and whatever they accept must write out and read back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/action_log.h"
#include "store/config_json.h"
#include "store/history_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace brevolin;

  if (auto c = read_config_text(text)) {
    auto again = read_config_text(serialize_config_pretty(*c));
    // NaN cannot come out of JSON, so equality is exact.
    if (!again || !(*again == *c)) std::abort();
    normalize_config(*c, 0);
  }
  if (auto h = read_persisted_text(text)) {
    auto once = serialize_persisted(*h);
    auto again = read_persisted_text(once);
    if (!again || serialize_persisted(*again) != once) std::abort();
  }
  if (auto a = read_action_log_text(text)) {
    auto again = read_action_log_text(serialize_action_log(*a));
    if (!again || !(*again == *a)) std::abort();
  }
  return 0;
}
