'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, okJson, settle } = require('./harness.js');

function commands(page) {
  return page.fetches.map(({ url, init }) => [decodeURIComponent(url.slice('ipc://localhost/'.length)), JSON.parse(init.body)]);
}

test('metadata carries the labels and plugins.path the separators', () => {
  const page = createPage({ args: ['--window', 'w"1', '--webview', "v'ü"] });
  assert.equal(page.internals.metadata.currentWindow.label, 'w"1');
  assert.equal(page.internals.metadata.currentWebview.label, "v'ü");
  assert.deepEqual({ ...page.internals.plugins.path }, { sep: '/', delimiter: ':' });
});

test('window.print invokes the print command and returns its promise', async () => {
  const page = createPage({ fetch: () => okJson('printed') });
  assert.equal(await page.window.print(), 'printed');
  assert.deepEqual(commands(page), [['plugin:webview|print', {}]]);
});

test('the event dispatch function calls each listed listener with the same event object', () => {
  const page = createPage();
  const seen = [];
  const handler = page.internals.transformCallback((data) => seen.push([data.id, data]), false);
  page.run(`
    window.__internal_unstable_listeners_object_id__ = Object.create(null);
    window.__internal_unstable_listeners_object_id__['orbel://focus'] = Object.create(null);
    window.__internal_unstable_listeners_object_id__['orbel://focus'][3] = { target: { kind: 'Any' }, handlerId: ${handler} };
    window.__internal_unstable_listeners_object_id__['orbel://focus'][5] = { target: { kind: 'Any' }, handlerId: ${handler} };
    window.__internal_unstable_listeners_function_id__({ event: 'orbel://focus', payload: null }, [5, 4, 3]);
    window.__internal_unstable_listeners_function_id__({ event: 'orbel://blur', payload: null }, [3]);
  `);
  assert.deepEqual(seen.map(([id]) => id), [5, 3]);
  assert.equal(seen[0][1], seen[1][1], 'one eventData object for every listener');
  assert.equal(page.warnings.length, 0);
});

test('the message channel script keeps a window.ipc that the webview layer defined', () => {
  const page = createPage({
    beforeScripts: "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: (s) => window.layerPosted = s }) });",
  });
  page.window.ipc.postMessage('x');
  assert.equal(page.run('window.layerPosted'), 'x');
  assert.equal(page.posted.length, 0);
});

test('the prototype is frozen only when asked', () => {
  assert.equal(createPage().run('Object.isFrozen(Object.prototype)'), false);
  assert.equal(createPage({ args: ['--freeze-prototype'] }).run('Object.isFrozen(Object.prototype)'), true);
});

// Drag regions: a press on a marked element moves the window, a double click toggles its
// maximised state.
function element(page, tag, attributes) {
  return new page.HTMLElement(tag, attributes);
}

function mouse(page, type, path, fields = {}) {
  const event = {
    button: 0,
    detail: 1,
    clientX: 10,
    clientY: 20,
    target: path[0],
    composedPath: () => [...path, { nodeName: '#document' }, page.window],
    defaultPrevented: false,
    stopped: false,
    preventDefault() {
      this.defaultPrevented = true;
    },
    stopImmediatePropagation() {
      this.stopped = true;
    },
    ...fields,
  };
  page.context.document.dispatch(type, event);
  return event;
}

test('drag regions: which presses start a drag', async () => {
  const page = createPage();
  const region = (value) => element(page, 'DIV', { 'data-orbel-drag-region': value });
  const plain = element(page, 'DIV');
  const cases = [
    ['marked target', () => [region(''), plain], true],
    ['value "true"', () => [region('true')], true],
    ['marked parent of a plain child', () => [plain, region('')], false],
    ['deep parent of a plain child', () => [element(page, 'SPAN'), region('deep')], true],
    ['button inside a deep region', () => [element(page, 'BUTTON'), region('deep')], false],
    ['role=button inside a deep region', () => [element(page, 'DIV', { role: 'button' }), region('deep')], false],
    ['tabindex=-1 inside a deep region', () => [element(page, 'DIV', { tabindex: '-1' }), region('deep')], true],
    ['tabindex=0 inside a deep region', () => [element(page, 'DIV', { tabindex: '0' }), region('deep')], false],
    ['contenteditable=false inside a deep region', () => [element(page, 'P', { contenteditable: 'false' }), region('deep')], true],
    ['contenteditable inside a deep region', () => [element(page, 'P', { contenteditable: '' }), region('deep')], false],
    ['"false" blocks its deep ancestors', () => [element(page, 'SPAN'), region('false'), region('deep')], false],
    ['marked button itself', () => [element(page, 'BUTTON', { 'data-orbel-drag-region': '' })], true],
    ['svg child skipped', () => [{ tagName: 'path' }, region('')], false],
    ['no region at all', () => [plain], false],
  ];
  for (const [name, path, drags] of cases) {
    const before = page.fetches.length;
    const event = mouse(page, 'mousedown', path());
    assert.equal(page.fetches.length - before, drags ? 1 : 0, name);
    assert.equal(event.defaultPrevented, drags, name);
    assert.equal(event.stopped, drags, name);
    if (drags) assert.deepEqual(commands(page).at(-1), ['plugin:window|start_dragging', {}], name);
  }
  const drags = page.fetches.length;
  const others = [{ button: 1 }, { button: 2 }, { detail: 3 }, { detail: 0 }];
  for (const fields of others) mouse(page, 'mousedown', [region('')], fields);
  await settle();
  assert.equal(page.fetches.length, drags, 'other buttons and click counts do nothing');
});

test('drag regions: double click toggles maximise at once off macOS, on an unmoved mouseup on macOS', async () => {
  const linux = createPage();
  const linuxRegion = element(linux, 'DIV', { 'data-orbel-drag-region': '' });
  assert.equal(mouse(linux, 'mousedown', [linuxRegion], { detail: 2 }).defaultPrevented, true);
  mouse(linux, 'mouseup', [linuxRegion], { detail: 2 });
  assert.deepEqual(commands(linux), [['plugin:window|internal_toggle_maximize', {}]]);

  const mac = createPage({ args: ['--os', 'macos'] });
  const region = element(mac, 'DIV', { 'data-orbel-drag-region': '' });
  mouse(mac, 'mousedown', [region], { detail: 1 });
  assert.equal(mouse(mac, 'mousedown', [region], { detail: 2 }).defaultPrevented, false);
  assert.deepEqual(commands(mac), [['plugin:window|start_dragging', {}]], 'the second press alone does nothing');
  mouse(mac, 'mouseup', [region], { detail: 2, clientX: 11 });
  assert.equal(mac.fetches.length, 1, 'the pointer moved: no toggle');
  mouse(mac, 'mousedown', [region], { detail: 2 });
  mouse(mac, 'mouseup', [region], { detail: 2 });
  mouse(mac, 'mouseup', [element(mac, 'DIV')], { detail: 2 });
  assert.deepEqual(commands(mac).slice(1), [['plugin:window|internal_toggle_maximize', {}]]);
  await settle();
});

test('zoom hotkeys are installed only when enabled', () => {
  assert.equal(createPage().context.listenerCount('keydown'), 0);
  assert.equal(createPage({ args: ['--zoom-hotkeys'] }).context.listenerCount('keydown'), 1);
});

test('zoom hotkeys step, reset and clamp the level', async () => {
  for (const [os, modifier] of [['linux', 'ctrlKey'], ['macos', 'metaKey']]) {
    const page = createPage({ args: ['--zoom-hotkeys', '--os', os] });
    const key = (k, mod = true) => page.context.dispatch('keydown', { key: k, [modifier]: mod });
    key('=');
    key('+');
    key('-', false);
    key('x');
    key('-');
    key('0');
    const wheel = { ctrlKey: true, deltaY: -1, defaultPrevented: false, preventDefault() { this.defaultPrevented = true; } };
    page.context.dispatch('mousewheel', wheel);
    page.context.dispatch('mousewheel', { ctrlKey: false, deltaY: -1, preventDefault() { throw new Error('not prevented'); } });
    const levels = commands(page).map(([cmd, payload]) => (assert.equal(cmd, 'plugin:webview|set_webview_zoom'), payload.value));
    assert.deepEqual(levels.map((v) => Math.round(v * 10) / 10), [1.2, 1.4, 1.2, 1, 1.2], os);
    assert.equal(wheel.defaultPrevented, true);

    for (let i = 0; i < 60; i++) key('+');
    assert.equal(commands(page).at(-1)[1].value, 10, 'upper bound');
    for (let i = 0; i < 60; i++) page.context.dispatch('mousewheel', { ctrlKey: true, deltaY: 3, preventDefault() {} });
    assert.equal(commands(page).at(-1)[1].value, 0.2, 'lower bound');
    await settle();
  }
});
