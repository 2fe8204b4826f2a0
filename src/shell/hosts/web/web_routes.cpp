// The web host's HTTP side: the checks every request passes as soon as its head is in, the
// embedded page, command calls and the event streams. Everything runs on the main loop; a
// command's answer is written when the command replies, from whatever thread it ran on.
#include <libsoup/soup.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "commands/args.h"
#include "context/context.h"
#include "shell/callback_guard.h"
#include "shell/hosts/web/page_internals.h"
#include "shell/hosts/web/request_checks.h"
#include "shell/hosts/web/web_host.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

constexpr std::size_t kMaxBody = 1 << 20;
// The share image arrives as Base64 PNG and may be large.
constexpr std::size_t kMaxImageBody = 48u << 20;
// Time for a request's body once its head is in, and for the peer to take an answer: the largest
// body or answer crosses loopback in well under a second.
constexpr unsigned kBodySeconds = 30;
constexpr unsigned kAnswerSeconds = 30;
// Bodies this large leave free pages behind them; the allocator is asked to hand them back.
constexpr std::size_t kTrimAfter = 1 << 20;
// What a page file's answer costs other users' budget besides its bytes: the request's handling,
// so that asking for the smallest file over and over is paced too.
constexpr double kRequestCost = 16 << 10;

constexpr std::string_view kInvoke = "/api/invoke/";

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string_view path_of(SoupServerMessage* msg) {
  const char* p = g_uri_get_path(soup_server_message_get_uri(msg));
  return p ? p : "";
}

// Valid while the message's request headers are.
std::string_view header(SoupServerMessage* msg, const char* name) {
  const char* v = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  return v ? v : "";
}

// The most body a route reads: none for the page's files and the event stream.
std::size_t body_limit(std::string_view path) {
  if (!starts_with(path, "/api/") || path == "/api/events") return 0;
  return starts_with(path, kInvoke) && path.substr(kInvoke.size()) == "save_image" ? kMaxImageBody
                                                                                   : kMaxBody;
}

// A body larger than the route reads is refused as soon as the head is in, before any of it is
// taken; one of unannounced length only where the route reads a body at all.
bool body_too_large(SoupServerMessage* msg, std::size_t limit) {
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  switch (soup_message_headers_get_encoding(headers)) {
    case SOUP_ENCODING_NONE: return false;
    case SOUP_ENCODING_CONTENT_LENGTH:
      return static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > limit;
    default: return limit == 0;
  }
}

double seconds_now() { return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC; }

void let_go(std::string& body) {
  bool large = body.capacity() >= kTrimAfter;
  std::string().swap(body);
  if (large) malloc_trim(0);
}

void answer(SoupServerMessage* msg, unsigned status, const char* mime, const std::string& body) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, mime, SOUP_MEMORY_COPY, body.data(), body.size());
}

}  // namespace

std::optional<WebHost::Refusal> WebHost::check(SoupServerMessage* msg) const {
  if (!host_allowed(header(msg, "Host"), port_)) return Refusal{403, "Forbidden", {}};
  std::string_view path = path_of(msg);
  std::string_view method = soup_server_message_get_method(msg);
  const auto too_large = [] { return Refusal{413, "Payload Too Large", {}}; };
  if (!starts_with(path, "/api/")) {
    if (method != "GET" && method != "HEAD")
      return Refusal{405, "Method Not Allowed", "Allow: GET, HEAD\r\n"};
    if (body_too_large(msg, 0)) return too_large();
    return std::nullopt;
  }
  const char* origin =
      soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Origin");
  if (!origin_allowed(origin ? std::optional<std::string_view>(origin) : std::nullopt, port_))
    return Refusal{403, "Forbidden", {}};
  if (!token_matches(header(msg, "X-Brevolin-Token"), token_))
    return Refusal{401, "Unauthorized", {}};
  bool events = path == "/api/events";
  std::string_view allowed = events ? "GET" : "POST";
  if (method != allowed)
    return Refusal{405, "Method Not Allowed", "Allow: " + std::string(allowed) + "\r\n"};
  if (!events && bare_media_type(header(msg, "Content-Type")) != "application/json")
    return Refusal{415, "Unsupported Media Type", {}};
  if (body_too_large(msg, body_limit(path))) return too_large();
  return std::nullopt;
}

void WebHost::install_routes() {
  server_ = soup_server_new(nullptr, nullptr);
  // No listener of the server's own: it then keeps no connection for a next request, and ours
  // hands it one request at a time (the user's page still makes its calls on the connections it
  // keeps).
  g_signal_connect(server_, "request-started", G_CALLBACK(on_request_started), this);
  g_signal_connect(server_, "request-read", G_CALLBACK(on_request_read), this);
  // Every message's body comes through here, with no handler of its own to connect and drop for
  // each request.
  message_class_ = g_type_class_ref(SOUP_TYPE_SERVER_MESSAGE);  // its signals exist from here
  // Each request's head is looked at after the server's own look, by a handler of its message's.
  head_signal_ = g_signal_lookup("got-headers", SOUP_TYPE_SERVER_MESSAGE);
  chunk_signal_ = g_signal_lookup("got-chunk", SOUP_TYPE_SERVER_MESSAGE);
  chunk_hook_ = g_signal_add_emission_hook(chunk_signal_, 0, on_got_chunk, this, nullptr);
  g_signal_connect(server_, "request-finished", G_CALLBACK(on_request_finished), this);
  g_signal_connect(server_, "request-aborted", G_CALLBACK(on_request_aborted), this);
  soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
}

void WebHost::on_request_started(SoupServer*, SoupServerMessage* msg, gpointer self) {
  static_cast<WebHost*>(self)->listener_.request_started(msg);
  // The body is kept by us, within the command's limit, never by the server.
  soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
  auto* host = static_cast<WebHost*>(self);
  // A closure of its own: one shared by every message could be held by only 255 at once.
  g_signal_connect_closure_by_id(msg, host->head_signal_, 0,
                                 g_cclosure_new(G_CALLBACK(on_got_headers), host, nullptr), FALSE);
}

void WebHost::on_got_headers(SoupServerMessage* msg, gpointer self) {
  auto* host = static_cast<WebHost*>(self);
  if (!guarded("a request", [&] { host->take_head(msg); })) host->listener_.cut(msg);
}

void WebHost::take_head(SoupServerMessage* msg) {
  // A head the server itself found wrong (a path climbing out with "..").
  if (unsigned status = soup_server_message_get_status(msg); status != 0) {
    listener_.refuse(msg, status, std::string(soup_status_get_phrase(status)) + "\n");
    return;
  }
  if (auto refusal = check(msg)) {
    listener_.refuse(msg, refusal->status, refusal->text + "\n", refusal->extra_headers);
    return;
  }
  // Only the user's own connections are kept for another request: another user's next request
  // comes on a new connection, whose head the listener checks before the server reads it.
  if (!listener_.from_own_user(msg))
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection",
                                 "close");
  // The checks above held the announced length within the route's limit.
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    if (std::string* body = listener_.body(msg))
      body->reserve(
          std::min(static_cast<std::size_t>(soup_message_headers_get_content_length(headers)),
                   body_limit(path_of(msg))));
  }
  listener_.set_deadline(msg, kBodySeconds);
}

gboolean WebHost::on_got_chunk(GSignalInvocationHint*, guint, const GValue* params, gpointer self) {
  auto* host = static_cast<WebHost*>(self);
  auto* msg = SOUP_SERVER_MESSAGE(g_value_get_object(&params[0]));
  auto* chunk = static_cast<GBytes*>(g_value_get_boxed(&params[1]));
  if (!guarded("a request's body", [&] { host->take_chunk(msg, chunk); })) {
    if (std::string* body = host->listener_.body(msg)) let_go(*body);
    host->listener_.cut(msg);
  }
  return TRUE;
}

void WebHost::take_chunk(SoupServerMessage* msg, GBytes* chunk) {
  std::string* body = listener_.body(msg);
  if (!body) return;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  // Also a body that announced no length stops at the command's limit.
  if (body->size() + size > body_limit(path_of(msg))) {
    let_go(*body);
    listener_.refuse(msg, 413, "Payload Too Large\n");
    return;
  }
  body->append(data, size);
}

void WebHost::on_request_read(SoupServer*, SoupServerMessage* msg, gpointer self) {
  static_cast<WebHost*>(self)->listener_.request_read(msg);
}

void WebHost::on_request_finished(SoupServer*, SoupServerMessage* msg, gpointer self) {
  auto* host = static_cast<WebHost*>(self);
  host->answering_.erase(msg);
  host->listener_.request_done(msg, true);
}

void WebHost::on_request_aborted(SoupServer*, SoupServerMessage* msg, gpointer self) {
  auto* host = static_cast<WebHost*>(self);
  host->answering_.erase(msg);
  host->listener_.request_done(msg, false);
}

void WebHost::on_request(SoupServer*, SoupServerMessage* msg, const char* path_text,
                         GHashTable* query, gpointer self) {
  auto* host = static_cast<WebHost*>(self);
  if (!guarded("a request", [&] { host->route(msg, path_text, query); })) host->listener_.cut(msg);
}

void WebHost::route(SoupServerMessage* msg, const char* path_text, GHashTable* query) {
  std::string_view path = path_text ? path_text : "";
  if (path == "/api/events") {
    serve_events(msg, query);
  } else if (starts_with(path, kInvoke)) {
    serve_invoke(msg, path_text, query);
  } else if (path == "/api/reopen") {
    serve_reopen(msg);
  } else if (starts_with(path, "/api/")) {
    listener_.refuse(msg, 404, "Not Found\n");
  } else {
    serve_asset(msg, path_text);
  }
}

void WebHost::serve_asset(SoupServerMessage* msg, const char* path) {
  if (std::string* body = listener_.body(msg)) let_go(*body);
  const Asset* asset = resolve_asset(context_.assets, path);
  // Decompressed once per file (also checking the stored data); a browser that takes Brotli gets
  // the stored bytes as they are. The page itself is always plain: its internals go into it.
  const std::string* bytes = asset ? asset_bytes(*asset) : nullptr;
  listener_.set_deadline(msg, kAnswerSeconds);
  if (!bytes) {
    answer(msg, 500, "text/plain; charset=utf-8",
           asset ? "The embedded file " + std::string(asset->path) + " is damaged.\n"
                 : "The embedded interface is missing.\n");
    return;
  }
  bool brotli =
      !asset->path.ends_with(".html") && accepts_encoding(header(msg, "Accept-Encoding"), "br");
  double cost = static_cast<double>(brotli ? asset->brotli.size() : bytes->size()) + kRequestCost;
  std::int64_t peer = listener_.peer(msg);
  std::string origin = "http://" + std::string(header(msg, "Host"));
  // Page files are always sent whole: the server would otherwise cut the answer to the ranges
  // the request names, however many and however large.
  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  soup_message_headers_remove(request, "Range");
  if (pacer_.admit(peer, cost, seconds_now())) {
    write_asset(msg, *asset, brotli, origin);
    return;
  }
  soup_message_headers_clear(request);
  soup_server_message_pause(msg);
  pacer_.wait(
      peer,
      PacedAnswer{SOUP_SERVER_MESSAGE(g_object_ref(msg)), asset, brotli, cost, std::move(origin)},
      cost);
  schedule_paced();
}

void WebHost::write_asset(SoupServerMessage* msg, const Asset& asset, bool brotli,
                          const std::string& origin) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", origin.c_str());
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  std::string mime(asset.mime);
  soup_server_message_set_status(msg, 200, nullptr);
  if (asset.path.ends_with(".html")) {
    soup_message_headers_replace(headers, "Content-Security-Policy", csp_.c_str());
    soup_message_headers_replace(headers, "X-Frame-Options", "DENY");
    soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    answer(msg, 200, mime.c_str(), inject_page_internals(*asset_bytes(asset)));
    return;
  }
  soup_message_headers_replace(headers, "Vary", "Accept-Encoding");
  // The bytes stay where they are for the whole run: the answer points at them, no copy.
  if (brotli) {
    soup_message_headers_replace(headers, "Content-Encoding", "br");
    soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_STATIC,
                                     reinterpret_cast<const char*>(asset.brotli.data()),
                                     asset.brotli.size());
  } else {
    const std::string* bytes = asset_bytes(asset);
    soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_STATIC, bytes->data(),
                                     bytes->size());
  }
}

void WebHost::schedule_paced() {
  if (paced_timer_) return;
  std::optional<double> in = pacer_.next_in(seconds_now());
  if (!in) return;
  // Below the user's calls and the streams: the loop gets to them first.
  paced_timer_ = g_timeout_add_full(G_PRIORITY_LOW, static_cast<guint>(*in * 1000) + 1,
                                    on_paced_turn, this, nullptr);
}

gboolean WebHost::on_paced_turn(gpointer self) {
  auto* host = static_cast<WebHost*>(self);
  host->paced_timer_ = 0;
  while (auto turn = host->pacer_.next(seconds_now())) {
    SoupServerMessage* msg = turn->msg;
    // A connection whose time ran out while it waited is sent nothing, and costs nothing.
    if (!host->listener_.still_open(msg)) {
      host->pacer_.refund(turn->cost);
      soup_server_message_set_status(msg, 503, nullptr);
    } else if (!guarded("a page file", [&] {
                 host->listener_.set_deadline(msg, kAnswerSeconds);
                 host->write_asset(msg, *turn->asset, turn->brotli, turn->origin);
               })) {
      host->listener_.cut(msg);
    }
    soup_server_message_unpause(msg);
    g_object_unref(msg);
  }
  host->schedule_paced();
  return G_SOURCE_REMOVE;
}

void WebHost::serve_invoke(SoupServerMessage* msg, const char* path, GHashTable* query) {
  std::string args;
  if (std::string* body = listener_.body(msg)) {
    args = std::move(*body);
    std::string().swap(*body);
  }
  if (!parse_args_object(args)) {
    let_go(args);
    listener_.refuse(msg, 400, "The arguments must be one JSON object.\n");
    return;
  }
  bool large = args.capacity() >= kTrimAfter;
  auto call = std::make_shared<CommandCall>();
  call->name = std::string(path).substr(kInvoke.size());
  call->args = args.empty() ? "{}" : std::move(args);
  const char* surface =
      query ? static_cast<const char*>(g_hash_table_lookup(query, "surface")) : nullptr;
  call->window_label =
      surface && std::strcmp(surface, "popover") == 0 ? kPopoverLabel : kWindowLabel;
  // The answer waits for the command; the connection costs nothing meanwhile.
  soup_server_message_pause(msg);
  g_object_ref(msg);
  auto replied = std::make_shared<std::atomic<bool>>(false);
  call->reply = [this, msg, replied, large](bool ok, std::string text) {
    if (replied->exchange(true)) return;
    auto deliver = [this, msg, ok, text = std::move(text), large] {
      // Whatever happens here, the message is let go of below: an answer that could not be
      // made ends its connection.
      if (!guarded("an answer", [&] {
            std::string body = ok ? "{\"ok\":true,\"value\":" + text + "}"
                                  : "{\"ok\":false,\"error\":" + json::quote(text) + "}";
            soup_message_headers_replace(soup_server_message_get_response_headers(msg),
                                         "Cache-Control", "no-store");
            answer(msg, 200, "application/json", body);
          }))
        listener_.cut(msg);
      listener_.set_deadline(msg, kAnswerSeconds);
      answering_.insert(msg);
      soup_server_message_unpause(msg);
      g_object_unref(msg);
      if (large) malloc_trim(0);
    };
    if (g_main_context_is_owner(g_main_context_default()))
      deliver();
    else
      post_to_main(std::move(deliver));
  };
  calls_.push(std::move(call));
}

void WebHost::run_call(CommandCall& call) {
  if (!handlers_.on_command || !handlers_.on_command(call))
    call.reply(false, "Command " + call.name + " not found");
}

void WebHost::serve_reopen(SoupServerMessage* msg) {
  if (std::string* body = listener_.body(msg)) let_go(*body);
  post_to_main([this] {
    if (handlers_.on_run_event) handlers_.on_run_event(RunEvent::Reopen);
  });
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control",
                               "no-store");
  listener_.set_deadline(msg, kAnswerSeconds);
  answer(msg, 200, "application/json", "{\"ok\":true,\"value\":null}");
}

void WebHost::serve_events(SoupServerMessage* msg, GHashTable* query) {
  const char* surface =
      query ? static_cast<const char*>(g_hash_table_lookup(query, "surface")) : nullptr;
  std::string name = surface ? surface : "";
  if (name != "window" && name != "popover") {
    listener_.refuse(msg, 400, "surface must be window or popover\n");
    return;
  }
  responses_.open(msg, name);
}

}  // namespace brevolin
