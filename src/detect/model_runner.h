// Models that the local model runner holds in memory, asked over its loopback HTTP interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "detect/session_context.h"
#include "platform/model_runner_probe.h"

namespace brevolin {

// Adds one session per loaded model, or the warning when the body is not JSON.
void apply_model_runner_reply(SessionScan& ollama, std::string_view reply, std::uint64_t now_ms);

void probe_model_runner(SessionScan& ollama, std::uint64_t now_ms,
                        const ModelRunnerEndpoint& endpoint = {});

}  // namespace brevolin
