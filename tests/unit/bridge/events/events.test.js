'use strict';
// Events end to end in a page: the native side (events_page_tool, the shell's own code on a
// fake platform) registers listeners and emits; its scripts run in the harness page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { createPage } = require('../js/harness.js');

function nativeSide(ops) {
  const tool = process.env.KORVANDEL_EVENTS_PAGE_TOOL;
  if (!tool) throw new Error('KORVANDEL_EVENTS_PAGE_TOOL is not set (run the tests through ctest)');
  return JSON.parse(execFileSync(tool, { input: JSON.stringify({ ops }), encoding: 'utf8' }));
}

// A page with the event set's page script installed, as the webview's script list has it.
function eventPage() {
  const page = createPage();
  const { pageScript } = nativeSide([]);
  page.run('(function () { ' + pageScript + '\n})();');
  return page;
}

function runScripts(page, native, webview = 'main') {
  for (const script of native.scripts) {
    if (script.webview === webview) page.run(script.source);
  }
}

const listen = (event, target, handler) => ({ command: 'listen', body: { event, target, handler } });

test('a listener registered through the native side hears an emit addressed to its window', () => {
  const page = eventPage();
  const seen = [];
  const handler = page.internals.transformCallback((data) => seen.push(data), false);
  const native = nativeSide([
    listen('orbel://focus', { kind: 'Any' }, handler),
    { command: 'emit_to', body: { target: { kind: 'Window', label: 'main' }, event: 'orbel://focus', payload: { n: 1 } } },
  ]);
  assert.deepEqual(native.results[0], { ok: 0 });
  runScripts(page, native);
  assert.equal(seen.length, 1);
  assert.deepEqual(JSON.parse(JSON.stringify(seen[0])), { event: 'orbel://focus', payload: { n: 1 }, id: 0 });

  const listeners = page.run('window.__internal_unstable_listeners_object_id__');
  assert.equal(Object.getPrototypeOf(listeners), null);
  assert.equal(Object.getPrototypeOf(listeners['orbel://focus']), null);
  assert.equal(page.run("Object.keys(window).includes('__internal_unstable_listeners_object_id__')"), false);
  const record = Object.getOwnPropertyDescriptor(listeners['orbel://focus'], '0');
  assert.equal(record.configurable, true);
  assert.deepEqual(JSON.parse(JSON.stringify(record.value)), { target: { kind: 'Any' }, handlerId: handler });
});

test('a window listener is not reached by an emit to the webview window of that label, AnyLabel reaches it', () => {
  const page = eventPage();
  const seen = [];
  const handler = page.internals.transformCallback((data) => seen.push(data.payload), false);
  runScripts(page, nativeSide([
    listen('e', { kind: 'WebviewWindow', label: 'main' }, handler),
    { command: 'emit_to', body: { target: { kind: 'Window', label: 'main' }, event: 'e', payload: 'window' } },
    { command: 'emit_to', body: { target: { kind: 'AnyLabel', label: 'main' }, event: 'e', payload: 'any-label' } },
    { command: 'emit', body: { event: 'e', payload: 'everyone' } },
  ]));
  assert.deepEqual(seen, ['any-label', 'everyone']);
  assert.equal(page.warnings.length, 0);
});

test('two listeners of one event get the same event object with their own id', () => {
  const page = eventPage();
  const seen = [];
  const first = page.internals.transformCallback((data) => seen.push(['first', data.id, data]), false);
  const second = page.internals.transformCallback((data) => seen.push(['second', data.id, data]), false);
  runScripts(page, nativeSide([
    listen('e', { kind: 'Any' }, first),
    listen('e', { kind: 'Any' }, second),
    { command: 'emit', body: { event: 'e' } },
  ]));
  assert.equal(seen.length, 2);
  assert.deepEqual(seen.map(([who, id]) => [who, id]).sort(), [['first', 0], ['second', 1]]);
  assert.equal(seen[0][2], seen[1][2]);
  assert.equal(seen[0][2].payload, null);
});

test('names and payloads with quotes, backslashes and line separators arrive intact', () => {
  const page = eventPage();
  const seen = [];
  const handler = page.internals.transformCallback((data) => seen.push(data), false);
  const payload = JSON.parse('{"text": "it\'s \\\\ \\"quoted\\" \\u2028 </script> ü", "list": [1, null, true], "__proto__": {"x": 1}}');
  runScripts(page, nativeSide([
    listen('Grüße/über:x_y-z', { kind: 'Any' }, handler),
    { command: 'emit', body: { event: 'Grüße/über:x_y-z', payload } },
  ]));
  assert.equal(seen.length, 1);
  assert.equal(seen[0].event, 'Grüße/über:x_y-z');
  assert.deepEqual(JSON.parse(JSON.stringify(seen[0].payload)), JSON.parse(JSON.stringify(payload)));
  assert.ok(Object.hasOwn(seen[0].payload, '__proto__'), 'a "__proto__" key arrives as a member');
});

test('unregisterListener drops the handler and keeps the record; unknown ids throw', () => {
  const page = eventPage();
  const seen = [];
  const handler = page.internals.transformCallback((data) => seen.push(data), false);
  const native = nativeSide([
    listen('e', { kind: 'Any' }, handler),
    { command: 'emit', body: { event: 'e', payload: 1 } },
  ]);
  runScripts(page, native);
  const plugin = page.run('window.__ORBEL_EVENT_PLUGIN_INTERNALS__');
  assert.ok(Object.isFrozen(plugin));
  assert.equal(page.run("Object.getOwnPropertyDescriptor(window, '__ORBEL_EVENT_PLUGIN_INTERNALS__').writable"), false);

  plugin.unregisterListener('e', 0);
  assert.equal(page.internals.callbacks.has(handler), false);
  assert.ok(page.run("window.__internal_unstable_listeners_object_id__['e'][0]"), 'the record stays');
  plugin.unregisterListener('never-registered', 0);
  assert.throws(() => plugin.unregisterListener('e', 5), page.run('TypeError'));

  // The native side still emits to the id until it is unlistened; the handler is gone.
  runScripts(page, native);
  assert.equal(seen.length, 1);
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0][0], /^\[ORBEL\] Couldn't find callback id /);
});

test('after unlisten the page gets no further emits', () => {
  const page = eventPage();
  const seen = [];
  const handler = page.internals.transformCallback((data) => seen.push(data), false);
  const native = nativeSide([
    listen('e', { kind: 'Any' }, handler),
    { command: 'unlisten', body: { event: 'e', eventId: 0 } },
    { command: 'emit', body: { event: 'e', payload: 1 } },
  ]);
  assert.equal(native.scripts.length, 1, 'only the listen script');
  runScripts(page, native);
  assert.equal(seen.length, 0);
});
