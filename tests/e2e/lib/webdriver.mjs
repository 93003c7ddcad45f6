// A minimal W3C WebDriver client over fetch: enough to start the application under
// WebKitWebDriver, run scripts in its page, find and click elements, send real pointer and key
// input, and end the session.
import { readyToClick } from './page.mjs';

// The key under which WebDriver passes element references.
export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(error, message) {
    super(`${error}: ${message}`);
    this.error = error;
  }
}

async function call(url, method, body) {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const value = text ? JSON.parse(text).value : null;
  if (!response.ok)
    throw new WebDriverError(value?.error ?? response.status, value?.message ?? text);
  return value;
}

const SPECK = '__webdriver_repaint_speck';
const REPAINT_SPECK = `
  let speck = document.getElementById('${SPECK}');
  if (!speck) {
    speck = document.createElement('div');
    speck.id = '${SPECK}';
    speck.setAttribute('aria-hidden', 'true');
    speck.style.cssText = 'position: fixed; left: 0; top: 0; width: 1px; height: 1px; ' +
      'pointer-events: none; background: rgba(255, 0, 0, 0)';
    document.documentElement.append(speck);
  } else {
    speck.dataset.blue = speck.dataset.blue ? '' : 'yes';
    speck.style.background = speck.dataset.blue ? 'rgba(0, 0, 255, 0)' : 'rgba(255, 0, 0, 0)';
  }`;
const REMOVE_SPECK = `document.getElementById('${SPECK}')?.remove();`;

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  // Starts `binary` with `args` (the driver adds nothing of its own) and attaches to its page.
  static async start(driver, binary, args) {
    const value = await call(`${driver}/session`, 'POST', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args },
          timeouts: { script: 30000 },
        },
      },
    });
    return new Session(driver, value.sessionId);
  }

  url(path) {
    return `${this.driver}/session/${this.id}${path}`;
  }

  currentUrl() {
    return call(this.url('/url'), 'GET');
  }

  // Runs a function body in the page; `arguments` holds args.
  execute(script, ...args) {
    return call(this.url('/execute/sync'), 'POST', { script, args });
  }

  // Runs a function body whose last argument is the callback that ends it.
  executeAsync(script, ...args) {
    return call(this.url('/execute/async'), 'POST', { script, args });
  }

  // Invokes a command from the page; answers { ok } or { error } (the bare rejection text).
  invoke(command, args = {}) {
    return this.executeAsync(
      `const [command, args, done] = arguments;
       window.__TALVOR__.invoke(command, args).then(
         (ok) => done({ ok: ok === undefined ? null : ok }),
         (error) => done({ error: typeof error === 'string' ? error : 'not a string: ' + String(error) }));`,
      command,
      args,
    );
  }

  navigate(url) {
    return call(this.url('/url'), 'POST', { url });
  }

  // The reference of the first element matching a CSS selector (fails when there is none).
  findElement(selector) {
    return call(this.url('/element'), 'POST', { using: 'css selector', value: selector });
  }

  // Clicks an element as the user would, through the driver's input events, once a person could:
  // the driver's click on a disabled or moving element does nothing, or lands beside it.
  async click(selector) {
    await readyToClick(this, selector);
    const element = await this.findElement(selector);
    return call(this.url(`/element/${element[ELEMENT]}/click`), 'POST', {});
  }

  // Types text into an element as keystrokes.
  async type(selector, text) {
    const element = await this.findElement(selector);
    return call(this.url(`/element/${element[ELEMENT]}/value`), 'POST', { text });
  }

  // Sends input through the engine as a user would: `sources` are W3C action sequences (pointer,
  // key, wheel); an element reference may stand as a pointer action's origin.
  performActions(sources) {
    return call(this.url('/actions'), 'POST', { actions: sources });
  }

  // Lets go of every key and button still held by earlier actions.
  releaseActions() {
    return call(this.url('/actions'), 'DELETE');
  }

  // The window's outer rectangle {x, y, width, height}; `setWindowRect` resizes it as the user
  // would by dragging its border.
  windowRect() {
    return call(this.url('/window/rect'), 'GET');
  }

  setWindowRect(rect) {
    return call(this.url('/window/rect'), 'POST', rect);
  }

  // Waits until the page's function body answers something truthy.
  async waitFor(script, { timeout = 10000, interval = 100, args = [] } = {}) {
    const end = Date.now() + timeout;
    let refused = null;
    for (;;) {
      const value = await this.execute(script, ...args).then(
        (answer) => ((refused = null), answer),
        (error) => ((refused = error), null),
      );
      if (value) return value;
      if (Date.now() > end) {
        const last = refused ? ` (the driver last answered ${refused.message})` : '';
        throw new Error(`timed out waiting for: ${script}${last}`);
      }
      await new Promise((resolve) => setTimeout(resolve, interval));
    }
  }

  /**
   * The viewport as WebDriver draws it: PNG bytes in base64. WebKitGTK takes the picture after the
   * page's next paint, and a page painted without a composited layer tree (as this program's is)
   * does not paint again at rest, not even when WebDriver asks it to; so, while the request is
   * open, the page is given a paint that changes no pixel: a transparent speck of one pixel
   * changes the colour it does not show. Fails when no picture comes within `timeout`.
   */
  async screenshot({ timeout = 10000 } = {}) {
    let answer = null;
    const request = call(this.url('/screenshot'), 'GET').then(
      (value) => (answer = { value }),
      (error) => (answer = { error }),
    );
    const end = Date.now() + timeout;
    try {
      while (answer === null) {
        if (Date.now() > end) throw new Error(`no screenshot within ${timeout} ms`);
        await Promise.race([request, new Promise((resolve) => setTimeout(resolve, 100))]);
        if (answer === null) await this.execute(REPAINT_SPECK).catch(() => {});
      }
    } finally {
      await this.execute(REMOVE_SPECK).catch(() => {});
    }
    if (answer.error) throw answer.error;
    return answer.value;
  }

  async end() {
    await call(this.url(''), 'DELETE').catch(() => {});
  }
}

// Waits for the driver to answer its status endpoint.
export async function waitForDriver(driver, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      const value = await call(`${driver}/status`, 'GET');
      if (value?.ready !== false) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > end) throw new Error('WebKitWebDriver did not start');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
