'use strict';
// A small stand-in for the webview's window: the filled page scripts (written by
// page_scripts_dump, the same code the shell uses) run in order in a fresh vm context
// whose global offers what they need, and every call to the outside is recorded.
const vm = require('node:vm');
const { execFileSync } = require('node:child_process');

const dumps = new Map();

function scriptList(args) {
  const key = args.join('\0');
  if (!dumps.has(key)) {
    const tool = process.env.KORVANDEL_PAGE_SCRIPTS_DUMP;
    if (!tool) throw new Error('KORVANDEL_PAGE_SCRIPTS_DUMP is not set (run the tests through ctest)');
    dumps.set(key, JSON.parse(execFileSync(tool, args, { encoding: 'utf8' })));
  }
  return dumps.get(key);
}

// A tiny event target with listeners in registration order.
function eventTarget(target) {
  const listeners = new Map();
  target.addEventListener = (type, listener) => {
    if (!listeners.has(type)) listeners.set(type, []);
    listeners.get(type).push(listener);
  };
  target.dispatch = (type, event) => {
    for (const listener of listeners.get(type) || []) listener(event);
  };
  target.listenerCount = (type) => (listeners.get(type) || []).length;
  return target;
}

// Answers the fake fetch gives: a Response, or a function of (url, init) returning one or
// throwing (a rejected fetch).
function okJson(value) {
  return new Response(JSON.stringify(value), {
    headers: { 'Content-Type': 'application/json', 'Orbel-Response': 'ok' },
  });
}

// Creates a page. options.args: arguments for page_scripts_dump; options.fetch: (url,
// init) => Response (may throw or return a rejected promise); options.beforeScripts:
// source run in the page before the bridge scripts.
function createPage(options = {}) {
  const dump = scriptList(options.args || []);
  const page = {
    invokeKey: dump.invokeKey,
    scripts: dump.scripts,
    fetches: [],
    posted: [],
    warnings: [],
    errors: [],
  };
  let nextRandom = 1000;
  const respond = options.fetch || (() => okJson(null));
  class HTMLElement {
    constructor(tagName, attributes = {}) {
      this.tagName = tagName;
      this.attributes = attributes;
    }
    hasAttribute(name) {
      return Object.prototype.hasOwnProperty.call(this.attributes, name);
    }
    getAttribute(name) {
      return this.hasAttribute(name) ? this.attributes[name] : null;
    }
  }
  const sandbox = {
    console: {
      log() {},
      info() {},
      warn: (...args) => page.warnings.push(args),
      error: (...args) => page.errors.push(args),
    },
    fetch: async (url, init) => {
      page.fetches.push({ url, init });
      return respond(url, init);
    },
    Headers,
    Response,
    crypto: {
      getRandomValues(array) {
        for (let i = 0; i < array.length; i++) array[i] = nextRandom++;
        return array;
      },
    },
    webkit: { messageHandlers: { ipc: { postMessage: (text) => page.posted.push(text) } } },
    location: new URL('https://app.korvandel.example/'),
    setTimeout,
    clearTimeout,
    HTMLElement,
    document: eventTarget({}),
  };
  eventTarget(sandbox);
  page.context = vm.createContext(sandbox);
  page.run = (source) => vm.runInContext(source, page.context);
  page.run('globalThis.window = globalThis;');
  if (options.beforeScripts) page.run(options.beforeScripts);
  dump.scripts.forEach((script, index) => {
    vm.runInContext(script.source, page.context, { filename: `page-script-${index}.js` });
  });
  page.window = page.run('window');
  page.internals = page.run('window.__ORBEL_INTERNALS__');
  page.HTMLElement = HTMLElement;
  return page;
}

// Lets pending promise reactions and fetch answers run.
function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}

module.exports = { createPage, okJson, settle };
