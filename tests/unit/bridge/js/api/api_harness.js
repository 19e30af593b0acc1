'use strict';
// window.__ORBEL__ in a small stand-in of the page: a fresh vm context with the bridge's
// internals object reduced to what the library calls (every invoke is recorded and
// answered by the test), then the six global API scripts exactly as the shell embeds them
// (written by global_api_dump).
const vm = require('node:vm');
const { execFileSync } = require('node:child_process');

let dump;
function globalApiScripts() {
  if (!dump) {
    const tool = process.env.KORVANDEL_GLOBAL_API_DUMP;
    if (!tool) throw new Error('KORVANDEL_GLOBAL_API_DUMP is not set (run the tests through ctest)');
    dump = JSON.parse(execFileSync(tool, { encoding: 'utf8' }));
  }
  return dump.globalApi;
}

function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}

// A page with the bridge stand-in. options.answer(cmd, args) answers invokes (a throw
// rejects); options.bare: no internals objects at all (a web app's tests without the
// shell); options.scripts: which of the six scripts run (indexes, all by default).
function createApiPage(options = {}) {
  const page = { calls: [], unregistered: [], notifications: [], warnings: [] };
  const answer = options.answer || (() => null);
  const sandbox = {
    console: { log() {}, info() {}, warn: (...args) => page.warnings.push(args), error() {} },
    Headers,
    setTimeout,
  };
  page.context = vm.createContext(sandbox);
  page.run = (source) => vm.runInContext(source, page.context);
  page.run('globalThis.window = globalThis;');
  if (!options.bare) {
    const callbacks = new Map();
    let nextId = 1;
    const internals = {
      plugins: { path: { sep: '/', delimiter: ':' } },
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
      invoke(cmd, args = {}, invokeOptions) {
        page.calls.push({ cmd, args, options: invokeOptions });
        try {
          return Promise.resolve(answer(cmd, args));
        } catch (error) {
          return Promise.reject(error);
        }
      },
      transformCallback(callback, once) {
        const id = nextId++;
        callbacks.set(id, (data) => {
          if (once) callbacks.delete(id);
          return callback && callback(data);
        });
        return id;
      },
      unregisterCallback: (id) => callbacks.delete(id),
      runCallback: (id, data) => callbacks.get(id)(data),
      callbacks,
      convertFileSrc: (path, protocol) => protocol + '://localhost/' + encodeURIComponent(path),
    };
    sandbox.__ORBEL_INTERNALS__ = internals;
    sandbox.__ORBEL_EVENT_PLUGIN_INTERNALS__ = {
      unregisterListener: (event, id) => page.unregistered.push([event, id]),
    };
    sandbox.isOrbel = true;
    page.internals = internals;
    page.callbacks = callbacks;
    // The notification command set's page script stands in for the browser's.
    sandbox.Notification = class {
      static permission = 'default';
      static requestPermission = async () => 'granted';
      constructor(title, init) {
        page.notifications.push([title, init]);
      }
    };
  }
  if (options.beforeScripts) page.run(options.beforeScripts);
  const scripts = globalApiScripts();
  for (const index of options.scripts || scripts.keys()) {
    vm.runInContext(scripts[index], page.context, { filename: `global-api-${index}.js` });
  }
  page.api = page.run('window.__ORBEL__');
  // Delivers an event to the page listener whose listen call registered `handler`.
  page.deliver = (handlerId, event, payload, id = 9) => page.internals.runCallback(handlerId, { event, id, payload });
  return page;
}

// A value as it is sent, rebuilt in this realm so that deepStrictEqual can compare it:
// objects that have a wire form (channels, sizes, positions) are replaced by it, channel
// ids by "<channel>"; undefined members stay, so that a key sent as undefined still shows.
function wire(value) {
  if (Array.isArray(value)) return Array.from(value, wire);
  if (ArrayBuffer.isView(value)) return Uint8Array.from(value);
  if (value !== null && typeof value === 'object') {
    if (typeof value.__ORBEL_TO_IPC_KEY__ === 'function') return wire(value.__ORBEL_TO_IPC_KEY__());
    return Object.fromEntries(Object.entries(value).map(([key, member]) => [key, wire(member)]));
  }
  if (typeof value === 'string' && /^__CHANNEL__:\d+$/.test(value)) return '<channel>';
  return value;
}

module.exports = { createApiPage, globalApiScripts, settle, wire };
