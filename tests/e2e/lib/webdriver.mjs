// A minimal W3C WebDriver client over fetch: enough to start the application under
// WebKitWebDriver, run scripts in its page, find and click elements, send real pointer and key
// input, and end the session.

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

  // Clicks an element as the user would, through the driver's input events.
  async click(selector) {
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
    for (;;) {
      const value = await this.execute(script, ...args).catch(() => null);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${script}`);
      await new Promise((resolve) => setTimeout(resolve, interval));
    }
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
