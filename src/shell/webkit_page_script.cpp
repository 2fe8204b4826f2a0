/*
 * Builds the script text the host runs in a page and reads the messages the page posts back. The
 * internals script gives the page an invoke that posts "id\nname\nargs" and keeps a resolver in a
 * map under that call id. On the host side, parse_page_message splits the post, webkit_envelope
 * wraps the result, and webkit_answer_script hands it to the page's answer entry point, which
 * parses it and settles the promise. Both delivery scripts test for their entry point first, so
 * they do nothing in a page without the internals script.
 */
#include "shell/webkit_page_script.h"

#include <algorithm>

#include "util/json_writer.h"

namespace brevolin {

std::string webkit_internals_script(std::string_view label) {
  // Arguments travel as JSON text: a value the page cannot serialise fails here, in the page,
  // instead of leaving the promise unsettled. Call ids carry a mark of this page load, so an
  // answer meant for the page before a reload settles nothing in this one. The entry points
  // are not enumerable and cannot be replaced by the page.
  const std::string unanswered = "{ok:false,error:\"Brevolin didn't answer.\"}";
  // Call ids are "<load mark>_<n>", for example "k3x9q2ab_1"; they pass parse_page_message's id
  // check. A rejected postMessage resolves with the unanswered envelope only if no answer has
  // already removed the call.
  return "(()=>{const post=window.webkit.messageHandlers." + std::string(kPageMessageHandler) +
         ";const handlers=new Map();let next=1;"
         "const calls=new Map();const load=Math.random().toString(36).slice(2,10);let call=0;"
         "Object.defineProperty(window,\"__BREVOLIN_EMIT__\",{value:(event,payload)=>{"
         "for(const h of "
         "[...handlers.values()])if(h.event===event){try{h.fn(payload)}catch(e){console.error(e)}}}"
         "});"
         "Object.defineProperty(window,\"__BREVOLIN_ANSWER__\",{value:(id,text)=>{"
         "const done=calls.get(id);if(done){calls.delete(id);done(text)}}});"
         "window.__BREVOLIN_INTERNALS__=Object.freeze({transport:\"webkit\",label:" +
         json::quote(label) +
         ",invoke:(cmd,args)=>new Promise(resolve=>{"
         "const body=String(cmd)+\"\\n\"+JSON.stringify(args??{});const id=load+\"_\"+(++call);"
         "calls.set(id,text=>{let e;try{e=JSON.parse(text)}catch{e=" +
         unanswered +
         "}resolve(e)});"
         "post.postMessage(id+\"\\n\"+body).catch(()=>{if(calls.delete(id))resolve(" +
         unanswered +
         ")})}),"
         "listen:(event,fn)=>{const id=next++;handlers.set(id,{event:String(event),fn});return id},"
         "unlisten:(id)=>{handlers.delete(id)}});})();";
}

std::string webkit_event_script(std::string_view event, std::string_view payload) {
  std::string out = "window.__BREVOLIN_EMIT__&&window.__BREVOLIN_EMIT__(";
  json::append_escaped(out, event);
  out += ",";
  // An empty payload becomes null, so listeners still get a second argument.
  out += payload.empty() ? std::string_view("null") : payload;
  out += ");";
  return out;
}

std::string webkit_envelope(bool ok, std::string_view body) {
  // An empty body becomes a null value; any other body is placed as it is and must already be JSON
  // text.
  if (ok) return "{\"ok\":true,\"value\":" + std::string(body.empty() ? "null" : body) + "}";
  return "{\"ok\":false,\"error\":" + json::quote(body) + "}";
}

std::string webkit_answer_script(std::string_view call_id, std::string_view envelope) {
  std::string out = "window.__BREVOLIN_ANSWER__&&window.__BREVOLIN_ANSWER__(";
  json::append_escaped(out, call_id);
  out += ",";
  // The envelope arrives as a string literal; the page parses it and falls back to the unanswered
  // envelope if it does not parse.
  json::append_escaped(out, envelope);
  out += ");";
  return out;
}

std::optional<PageMessage> parse_page_message(std::string_view text) {
  const std::size_t id_end = text.find('\n');
  // The id is 1 to 64 characters before the first newline.
  if (id_end == std::string_view::npos || id_end == 0 || id_end > 64) return std::nullopt;
  const std::string_view id = text.substr(0, id_end);
  const bool id_ok = std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
  if (!id_ok) return std::nullopt;
  PageMessage m{std::string(id), {}, {}};
  const std::string_view rest = text.substr(id_end + 1);
  const std::size_t nl = rest.find('\n');
  // With no second newline or an empty name, the message keeps its call id with an empty command.
  if (nl == std::string_view::npos || nl == 0) return m;
  m.command = std::string(rest.substr(0, nl));
  m.args = std::string(rest.substr(nl + 1));
  // For example, "k3_1\nping\n" gives command "ping" and args "{}".
  if (m.args.empty()) m.args = "{}";
  return m;
}

}  // namespace brevolin
