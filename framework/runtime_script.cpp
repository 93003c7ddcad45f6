// The injected runtime script and the event dispatch script.
#include "framework/runtime_script.hpp"

#include "framework/json.hpp"

namespace talvor::fw {
namespace {

constexpr std::string_view bridge = R"JS((() => {
  if (window.__TALVOR__) return;
  const listeners = new Map();
  let nextListener = 1;
  async function invoke(command, args = {}) {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const response = await fetch('ipc://localhost/' + encodeURIComponent(command), {
      method: 'POST',
      headers: { 'Content-Type': bytes ? 'application/octet-stream' : 'application/json' },
      body: bytes ? args : JSON.stringify(args ?? {}),
    });
    const text = await response.text();
    if (!response.ok) throw text;
    return text === '' ? null : JSON.parse(text);
  }
  function listen(event, handler) {
    const id = nextListener++;
    let handlers = listeners.get(event);
    if (!handlers) listeners.set(event, (handlers = new Map()));
    handlers.set(id, handler);
    return Promise.resolve(() => { handlers.delete(id); });
  }
  function __dispatch(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of [...handlers.values()]) {
      try { handler({ event, payload }); } catch (error) { console.error(error); }
    }
  }
  Object.defineProperty(window, '__TALVOR__', {
    value: Object.freeze({ invoke, listen, __dispatch }),
    writable: false,
    configurable: false,
  });
)JS";

// Runs last in the bubbling phase so that a handler of the page can still cancel the click.
constexpr std::string_view link_clicks = R"JS(  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(
      (node) => node instanceof HTMLAnchorElement && node.href);
    if (!link) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(link.href); } catch { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch((error) => console.error(error));
  });
)JS";

}  // namespace

std::string runtime_script(bool open_links_on_click) {
    std::string script(bridge);
    if (open_links_on_click)
        script += link_clicks;
    script += "})();\n";
    return script;
}

std::string dispatch_script(std::string_view event, std::string_view payload_json) {
    // The event name goes through the JSON writer so that no text can break out of the call.
    std::string script = "window.__TALVOR__ && window.__TALVOR__.__dispatch(";
    script += Json(std::string(event)).dump();
    script += ", ";
    script += payload_json;
    script += ");";
    return script;
}

}  // namespace talvor::fw
