/*
 * Turns the model runner's raw HTTP reply into sessions. probe_model_runner fetches the reply;
 * apply_model_runner_reply takes the body after the blank line that ends the headers, parses it as
 * JSON and adds one session for each entry of its "models" array.
 */
#include "detect/model_runner.h"

#include <nlohmann/json.hpp>

namespace brevolin {

void apply_model_runner_reply(SessionScan& ollama, std::string_view reply, std::uint64_t now_ms) {
  const auto split = reply.find("\r\n\r\n");
  // A reply with no header terminator adds nothing, not even a warning.
  if (split == std::string_view::npos) return;
  const std::string_view body = reply.substr(split + 4);
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    ollama.warnings.emplace_back("ollama: /api/ps did not return JSON; loaded models unavailable");
    return;
  }
  // A body that parses but is not an object, or has no "models" array, is ignored without a
  // warning.
  if (!doc.is_object()) return;
  auto models = doc.find("models");
  if (models == doc.end() || !models->is_array()) return;
  for (const auto& model : *models) {
    // An entry that is not an object or has no string name still becomes a session named "model",
    // so such entries share one id.
    Session s;
    s.name = "model";
    if (model.is_object()) {
      if (auto name = model.find("name"); name != model.end() && name->is_string())
        s.name = name->get<std::string>();
      // Only an unsigned number sets memoryBytes; any other value leaves the default.
      if (auto vram = model.find("size_vram"); vram != model.end() && vram->is_number_unsigned())
        s.memoryBytes = vram->get<std::uint64_t>();
    }
    s.id = "ollama:model:" + s.name;
    s.tool = SessionTool::ollama;
    s.lastActive = now_ms;
    s.entrypoint = "loaded-model";
    ollama.sessions.push_back(std::move(s));
  }
}

void probe_model_runner(SessionScan& ollama, std::uint64_t now_ms,
                        const ModelRunnerEndpoint& endpoint) {
  if (auto reply = fetch_model_runner_reply(endpoint))
    apply_model_runner_reply(ollama, *reply, now_ms);
}

}  // namespace brevolin
