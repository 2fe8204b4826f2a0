#include "shell/webkit_page_script.h"

#include "util/json_writer.h"

namespace brevolin {

std::string webkit_internals_script(std::string_view label) {
  // Arguments travel as JSON text: a value the page cannot serialise fails here, in the page,
  // instead of leaving the promise unsettled. The event entry point is not enumerable and cannot
  // be replaced by the page.
  return "(()=>{const post=window.webkit.messageHandlers." + std::string(kPageMessageHandler) +
         ";const handlers=new Map();let next=1;"
         "Object.defineProperty(window,\"__BREVOLIN_EMIT__\",{value:(event,payload)=>{"
         "for(const h of "
         "[...handlers.values()])if(h.event===event){try{h.fn(payload)}catch(e){console.error(e)}}}"
         "});"
         "window.__BREVOLIN_INTERNALS__=Object.freeze({transport:\"webkit\",label:" +
         json::quote(label) +
         ",invoke:async(cmd,args)=>{const text=await "
         "post.postMessage(String(cmd)+\"\\n\"+JSON.stringify(args??{}));"
         "return typeof text===\"string\"?JSON.parse(text):{ok:false,error:\"Brevolin didn't "
         "answer.\"}},"
         "listen:(event,fn)=>{const id=next++;handlers.set(id,{event:String(event),fn});return id},"
         "unlisten:(id)=>{handlers.delete(id)}});})();";
}

std::string webkit_event_script(std::string_view event, std::string_view payload) {
  std::string out = "window.__BREVOLIN_EMIT__&&window.__BREVOLIN_EMIT__(";
  json::append_escaped(out, event);
  out += ",";
  out += payload.empty() ? std::string_view("null") : payload;
  out += ");";
  return out;
}

std::string webkit_envelope(bool ok, std::string_view body) {
  if (ok) return "{\"ok\":true,\"value\":" + std::string(body.empty() ? "null" : body) + "}";
  return "{\"ok\":false,\"error\":" + json::quote(body) + "}";
}

std::optional<PageMessage> parse_page_message(std::string_view text) {
  std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos || nl == 0) return std::nullopt;
  PageMessage m{std::string(text.substr(0, nl)), std::string(text.substr(nl + 1))};
  if (m.args.empty()) m.args = "{}";
  return m;
}

}  // namespace brevolin
