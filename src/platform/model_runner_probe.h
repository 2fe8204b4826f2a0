// The local model runner's loopback HTTP interface, asked once with bounded waits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

struct ModelRunnerEndpoint {
  std::string address = "127.0.0.1:11434";
  int connect_timeout_ms = 250;
  int send_timeout_ms = 400;
  int receive_timeout_ms = 600;
  // The probe runs while the sampler holds `inner`; a runner dripping bytes just inside the
  // receive time-out must not hold the sample for longer than this in all.
  int overall_deadline_ms = 1500;
  std::size_t max_reply_bytes = 524'288;
};

inline constexpr std::string_view kModelRunnerRequest =
    "GET /api/ps HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: "
    "application/json\r\n\r\n";

// The whole reply as UTF-8 text, or none on any failure (refused, time-out, deadline, bad UTF-8).
std::optional<std::string> fetch_model_runner_reply(const ModelRunnerEndpoint& endpoint);

}  // namespace brevolin
