// The injected runtime script and the event dispatch script.
#include "framework/runtime_script.hpp"

#include "framework/json.hpp"

namespace talvor::fw {
namespace {

// Builds the JavaScript that a web view is given as C++ strings. The raw literals hold the script
// pieces; one function joins the bridge with the optional link handling, one writes a call that
// delivers an event, and one fills a handler name into the input reporter. In the page, listen
// files handlers by event name and id, and the text from dispatch_script reaches them through
// __dispatch, while invoke goes the other way as a fetch. Nothing is kept on the C++ side between
// calls.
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

// Reports nothing per key unless watching: typing costs one listener call that returns at once.
constexpr std::string_view input_order = R"JS((() => {
  const channel = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers[HANDLER];
  if (!channel) return;
  const post = (text) => { try { channel.postMessage(text); } catch { /* the page is going */ } };
  const markerKey = /^F(1[3-9]|20)$/;
  const isMarker = (event) =>
    event.ctrlKey && event.altKey && event.shiftKey && event.metaKey && markerKey.test(event.key);
  let watching = false;
  let reported = -Infinity;
  const progress = (event) => {
    if (!watching || !event.isTrusted) return;
    const now = performance.now();
    if (now - reported < 100) return;
    reported = now;
    post('progress');
  };
  // After a marker comes one more release of its key, with the modifiers really held: the
  // engine's own record of the keyboard's modifiers. It is the port's, not the person's.
  let restoring = null;
  const keyed = (event) => {
    if (!event.isTrusted) return;
    const marker = isMarker(event);
    if (!marker && !(event.type === 'keyup' && event.key === restoring)) {
      restoring = null;
      progress(event);
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    if (!marker) { restoring = null; return; }
    restoring = event.key;
    post('marker ' + (Number(event.key.slice(1)) - 13));
  };
  // The desktop vouches for the next press: every key typed before it is in. The page hears it
  // as a plain event on the window just before the press, here and nowhere else.
  let inOrder = -Infinity;
  globalThis.pressInOrder = () => { inOrder = performance.now(); };
  // The engine sends a pointer event and then a mouse event for one button event, with the
  // same time stamp; a second button pressed while one is down gives a mouse event only.
  const last = { press: NaN, release: NaN };
  const pressed = (event) => {
    if (!event.isTrusted) return;
    const kind = event.type.endsWith('down') ? 'press' : 'release';
    if (last[kind] === event.timeStamp) return;
    last[kind] = event.timeStamp;
    if (kind === 'press' && performance.now() - inOrder < 10000) {
      inOrder = -Infinity;
      window.dispatchEvent(new Event('talvor-keys-in'));
    }
    post(kind);
  };
  for (const type of ['keydown', 'keyup']) window.addEventListener(type, keyed, true);
  for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup'])
    window.addEventListener(type, pressed, true);
  for (const type of ['pointermove', 'wheel'])
    window.addEventListener(type, progress, { capture: true, passive: true });
  globalThis.watchInput = (on) => { watching = on === true; reported = -Infinity; };
  post('ready');
})();
)JS";

}  // namespace

// The bridge text opens a function that it leaves open, so the click handler, when wanted, lands
// inside it and can use its local invoke. The bridge's early return then covers the handler too:
// running the script twice in one document adds no second click listener.
std::string runtime_script(bool open_links_on_click) {
    std::string script(bridge);
    if (open_links_on_click)
        script += link_clicks;
    // Closes and calls the function opened at the top of the bridge. It must come last, with or
    // without the link handling, or the script does not parse.
    script += "})();\n";
    return script;
}

// Evaluates to nothing in a document where the bridge has not run, because the && stops before the
// call. For the event x and the payload 1 the text is window.__TALVOR__ &&
// window.__TALVOR__.__dispatch("x", 1);
std::string dispatch_script(std::string_view event, std::string_view payload_json) {
    // The event name goes through the JSON writer so that no text can break out of the call.
    std::string script = "window.__TALVOR__ && window.__TALVOR__.__dispatch(";
    // The dumped text brings its own quotes, so none are added around it.
    script += Json(std::string(event)).dump();
    script += ", ";
    // Goes in exactly as given, as a JavaScript expression. The caller must pass complete JSON
    // text; an empty view would leave the second argument blank and the handlers would get
    // undefined.
    script += payload_json;
    script += ");";
    return script;
}

// Gives a self-contained script that calls itself. If the page's window has no message handler of
// this name, it returns before adding a listener or posting "ready".
std::string input_order_script(std::string_view handler) {
    std::string script(input_order);
    const std::string_view placeholder = "HANDLER";
    // Replaces the first match only, which is the sole use in the script; the search minds case,
    // so messageHandlers is not hit. The name becomes a quoted string: the handler order turns
    // [HANDLER] into ["order"].
    script.replace(script.find(placeholder), placeholder.size(), Json(std::string(handler)).dump());
    return script;
}

}  // namespace talvor::fw
