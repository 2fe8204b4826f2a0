// The web host's HTTP side: the checks every request passes, the embedded page, command calls
// and the event streams.
#include <chrono>
#include <future>

#include <httplib.h>

#include "commands/args.h"
#include "context/context.h"
#include "shell/hosts/web/page_internals.h"
#include "shell/hosts/web/request_checks.h"
#include "shell/hosts/web/web_host.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

constexpr std::size_t kMaxBody = 1 << 20;
// The share image arrives as Base64 PNG and may be large.
constexpr std::size_t kMaxImageBody = 48u << 20;
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);

// Sends a body with a known length. httplib compresses plain bodies on the fly (Brotli at its
// slowest setting for clients that accept it); a provider with a length is sent as it is.
void send_bytes(httplib::Response& res, int status, const std::string& mime, std::string body) {
  res.status = status;
  auto data = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(data->size(), mime, [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    if (offset < data->size()) sink.write(data->data() + offset, std::min(length, data->size() - offset));
    return true;
  });
}

void reject(httplib::Response& res, int status, const std::string& text) {
  res.set_header("Connection", "close");
  res.set_header("Cache-Control", "no-store");
  send_bytes(res, status, "text/plain; charset=utf-8", text + "\n");
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string invoke_name(const std::string& path) { return path.substr(std::string_view("/api/invoke/").size()); }

std::size_t body_limit(std::string_view command) { return command == "save_image" ? kMaxImageBody : kMaxBody; }

}  // namespace

bool WebHost::guard(const httplib::Request& req, httplib::Response& res) {
  if (!host_allowed(req.get_header_value("Host"), port_)) {
    reject(res, 403, "Forbidden");
    return false;
  }
  bool api = starts_with(req.path, "/api/");
  if (!api) {
    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", "GET, HEAD");
      reject(res, 405, "Method Not Allowed");
      return false;
    }
    return true;
  }
  std::optional<std::string> origin;
  if (req.has_header("Origin")) origin = req.get_header_value("Origin");
  if (!origin_allowed(origin, port_)) {
    reject(res, 403, "Forbidden");
    return false;
  }
  if (!token_matches(req.get_header_value("X-Brevolin-Token"), token_)) {
    reject(res, 401, "Unauthorized");
    return false;
  }
  bool events = req.path == "/api/events";
  const char* allowed = events ? "GET" : "POST";
  if (req.method != allowed) {
    res.set_header("Allow", allowed);
    reject(res, 405, "Method Not Allowed");
    return false;
  }
  if (events) return true;
  if (bare_media_type(req.get_header_value("Content-Type")) != "application/json") {
    reject(res, 415, "Unsupported Media Type");
    return false;
  }
  std::size_t limit = starts_with(req.path, "/api/invoke/") ? body_limit(invoke_name(req.path)) : kMaxBody;
  if (req.has_header("Content-Length") &&
      std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > limit) {
    reject(res, 413, "Payload Too Large");
    return false;
  }
  return true;
}

void WebHost::install_routes() {
  httplib::Server& s = *server_;
  // Room for the page's own connections, both event streams and a few long calls at once.
  s.new_task_queue = [] { return new httplib::ThreadPool(16); };
  s.set_payload_max_length(kMaxImageBody);
  s.set_read_timeout(10, 0);
  s.set_write_timeout(10, 0);
  s.set_keep_alive_timeout(5);
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return guard(req, res) ? httplib::Server::HandlerResponse::Unhandled
                           : httplib::Server::HandlerResponse::Handled;
  });
  s.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) { serve_events(req, res); });
  s.Post(R"(/api/invoke/.+)",
         [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
           // Read here rather than by the server, so the command's limit holds while reading,
           // also for a body that announces no length.
           std::string name = invoke_name(req.path);
           std::size_t limit = body_limit(name);
           std::string body;
           bool too_large = false;
           reader([&](const char* data, std::size_t length) {
             if (body.size() + length > limit) {
               too_large = true;
               return false;
             }
             body.append(data, length);
             return true;
           });
           if (too_large) {
             std::string().swap(body);
             reject(res, 413, "Payload Too Large");
             return;
           }
           serve_invoke(req, std::move(body), res);
         });
  s.Post("/api/reopen", [this](const httplib::Request& req, httplib::Response& res) { serve_reopen(req, res); });
  s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serve_asset(req, res); });
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty() && !res.content_provider_) res.set_content(std::to_string(res.status) + "\n", "text/plain");
  });
}

void WebHost::serve_asset(const httplib::Request& req, httplib::Response& res) {
  if (starts_with(req.path, "/api/")) {
    reject(res, 404, "Not Found");
    return;
  }
  const Asset* asset = resolve_asset(context_.assets, req.path);
  std::optional<std::string> bytes = asset ? decompress_asset(*asset) : std::nullopt;
  if (!bytes) {
    send_bytes(res, 500, "text/plain; charset=utf-8",
               asset ? "The embedded file " + std::string(asset->path) + " is damaged.\n"
                     : "The embedded interface is missing.\n");
    return;
  }
  std::string origin = "http://" + req.get_header_value("Host");
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("X-Content-Type-Options", "nosniff");
  if (asset->path.ends_with(".html")) {
    res.set_header("Content-Security-Policy", csp_);
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Cache-Control", "no-cache");
    *bytes = inject_page_internals(*bytes);
  }
  send_bytes(res, 200, std::string(asset->mime), std::move(*bytes));
}

void WebHost::serve_invoke(const httplib::Request& req, std::string body, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  std::string name = invoke_name(req.path);
  if (!parse_args_object(body)) {
    reject(res, 400, "The arguments must be one JSON object.");
    return;
  }
  struct Outcome {
    bool ok;
    std::string body;
  };
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  auto call = std::make_shared<CommandCall>();
  call->name = name;
  call->args = body.empty() ? "{}" : std::move(body);
  call->window_label = req.get_param_value("surface") == "popover" ? kPopoverLabel : kWindowLabel;
  call->reply = [promise](bool ok, std::string body) { promise->set_value({ok, std::move(body)}); };
  post_to_main([this, call] {
    if (!handlers_.on_command || !handlers_.on_command(*call))
      call->reply(false, "Command " + call->name + " not found");
  });
  // Long commands keep the connection for as long as they run; only the program's exit ends
  // the wait early (the main loop no longer answers then).
  while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
    if (stopping_) {
      reject(res, 503, "Brevolin is quitting");
      return;
    }
  }
  Outcome outcome = future.get();
  std::string answer = outcome.ok ? "{\"ok\":true,\"value\":" + outcome.body + "}"
                                  : "{\"ok\":false,\"error\":" + json::quote(outcome.body) + "}";
  send_bytes(res, 200, "application/json", std::move(answer));
}

void WebHost::serve_reopen(const httplib::Request&, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  post_to_main([this] {
    if (handlers_.on_run_event) handlers_.on_run_event(RunEvent::Reopen);
  });
  send_bytes(res, 200, "application/json", "{\"ok\":true,\"value\":null}");
}

void WebHost::serve_events(const httplib::Request& req, httplib::Response& res) {
  std::string surface = req.get_param_value("surface");
  if (surface != "window" && surface != "popover") {
    reject(res, 400, "surface must be window or popover");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  auto stream = streams_.open(surface);
  auto last_write = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  auto greeted = std::make_shared<bool>(false);
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, stream, last_write, greeted](std::size_t, httplib::DataSink& sink) {
        if (!*greeted) {
          *greeted = true;
          static constexpr std::string_view hello = ": connected\n\n";
          return sink.write(hello.data(), hello.size());
        }
        if (stopping_ || stream->closed()) {
          sink.done();
          return true;
        }
        auto events = stream->take(250);
        if (!sink.is_writable()) return false;
        for (const auto& e : events) {
          std::string text = format_sse(e);
          if (!sink.write(text.data(), text.size())) return false;
        }
        auto now = std::chrono::steady_clock::now();
        if (!events.empty()) {
          *last_write = now;
        } else if (now - *last_write >= kKeepAliveEvery) {
          static constexpr std::string_view ping = ": keep-alive\n\n";
          if (!sink.write(ping.data(), ping.size())) return false;
          *last_write = now;
        }
        return true;
      },
      [this, stream](bool) { streams_.close(stream); });
}

}  // namespace brevolin
