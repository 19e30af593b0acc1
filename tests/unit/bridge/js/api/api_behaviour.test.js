'use strict';
// How window.__ORBEL__ behaves beyond the command each function sends: the namespace and
// its read-only members, the fallback of addPluginListener, objects made with
// options.skip, the local creation events, the window events turned into their shapes,
// channels, and the scripts in the shell's own page.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { createApiPage, globalApiScripts, settle, wire } = require('./api_harness.js');
const { createPage, okJson } = require('../harness.js');

const coreMembers = ['app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray', 'webview', 'webviewWindow', 'window'];
const plugins = [
  ['clipboardManager', '__ORBEL_PLUGIN_CLIPBOARD_MANAGER__'],
  ['notification', '__ORBEL_PLUGIN_NOTIFICATION__'],
  ['opener', '__ORBEL_PLUGIN_OPENER__'],
  ['process', '__ORBEL_PLUGIN_PROCESS__'],
  ['updater', '__ORBEL_PLUGIN_UPDATER__'],
];

function commands(page) {
  return page.calls.map(({ cmd, args }) => [cmd, wire(args)]);
}

test('the namespace: frozen modules, read-only command-set members, replaceable as a whole', () => {
  const page = createApiPage();
  assert.equal(page.run('window.__ORBEL__ === __ORBEL_IIFE__'), true);
  assert.deepEqual(Object.keys(page.api), [...coreMembers, ...plugins.map(([member]) => member)]);
  for (const member of coreMembers) assert.ok(Object.isFrozen(page.api[member]), member);
  for (const [member, global] of plugins) {
    assert.equal(page.run(global), page.api[member], global);
    assert.ok(Object.isFrozen(page.api[member]), member);
    assert.throws(() => page.run(`'use strict'; window.__ORBEL__.${member} = {};`), { name: 'TypeError' }, member);
    assert.equal(page.run(`delete window.__ORBEL__.${member}`), false, member);
    assert.equal(page.api[member], page.run(global));
  }
  page.run("'use strict'; window.__ORBEL__ = 'replaced';");
  assert.equal(page.run('window.__ORBEL__'), 'replaced');
});

test('the command sets\' scripts do nothing without window.__ORBEL__', () => {
  const page = createApiPage({ scripts: [1, 2, 3, 4, 5] });
  assert.equal(page.run("'__ORBEL__' in window"), false);
  for (const [, global] of plugins) assert.equal(page.run(`typeof ${global}`), 'undefined', global);
});

test('addPluginListener asks for registerListener only after register_listener is refused', async () => {
  const refuse = (name) => (cmd) => {
    if (cmd.endsWith(name)) throw 'Command ' + name + ' not found';
    return null;
  };
  const fallback = createApiPage({ answer: refuse('register_listener') });
  const listener = await fallback.api.core.addPluginListener('app', 'back-button', () => {});
  assert.deepEqual(commands(fallback), [
    ['plugin:app|register_listener', { event: 'back-button', handler: '<channel>' }],
    ['plugin:app|registerListener', { event: 'back-button', handler: '<channel>' }],
  ]);
  assert.equal(fallback.calls[0].args.handler, fallback.calls[1].args.handler, 'one channel for both');
  assert.equal(listener.channelId, fallback.calls[0].args.handler.id);

  const both = createApiPage({ answer: () => { throw 'refused'; } });
  await assert.rejects(both.api.core.addPluginListener('app', 'back-button', () => {}), (e) => e === 'refused');
  assert.equal(both.calls.length, 2);
});

test('objects made with options.skip invoke nothing', async () => {
  const page = createApiPage();
  const { window: w, webview, webviewWindow } = page.api;
  new w.Window('a', { skip: true });
  new webview.Webview(new w.Window('a', { skip: true }), 'b', { skip: true });
  new webviewWindow.WebviewWindow('c', { skip: true });
  await settle();
  assert.deepEqual(page.calls, []);
});

test('creation is told through the local events "orbel://created" and "orbel://error"', async (t) => {
  const makers = [
    ['Window', (api, label) => new api.window.Window(label)],
    ['Webview', (api, label) => new api.webview.Webview(api.window.getCurrentWindow(), label)],
    ['WebviewWindow', (api, label) => new api.webviewWindow.WebviewWindow(label)],
  ];
  for (const [name, make] of makers) {
    await t.test(name, async () => {
      // The shell answers a creation later, as over the real transport.
      const page = createApiPage({ answer: (cmd, args) => new Promise((resolve, reject) => setImmediate(() => {
        if (args.options.label === 'bad') reject('window labelled bad already exists');
        resolve(null);
      })) });
      const heard = [];
      const good = make(page.api, 'good');
      const bad = make(page.api, 'bad');
      await good.listen('orbel://created', (e) => heard.push(['good created', wire(e)]));
      await good.listen('orbel://error', (e) => heard.push(['good error', wire(e)]));
      await bad.once('orbel://error', (e) => heard.push(['bad error', wire(e)]));
      const calls = page.calls.length;
      await settle();
      assert.deepEqual(heard, [
        ['good created', { event: 'orbel://created', id: -1, payload: undefined }],
        ['bad error', { event: 'orbel://error', id: -1, payload: 'window labelled bad already exists' }],
      ]);
      assert.equal(calls, 2, 'only the two creations were invoked');

      // Emitting them stays local too; a removed or once handler hears no more.
      const remove = await good.listen('orbel://error', (e) => heard.push(['second', e.payload]));
      await good.emit('orbel://error', 'x');
      remove();
      await good.emitTo('main', 'orbel://error', 'y');
      await bad.emit('orbel://error', 'z');
      assert.deepEqual(heard.slice(2), [['good error', { event: 'orbel://error', id: -1, payload: 'x' }], ['second', 'x'],
        ['good error', { event: 'orbel://error', id: -1, payload: 'y' }]]);
      assert.equal(page.calls.length, 2);
    });
  }
});

test('onCloseRequested destroys the window after the handler unless it prevented that', async () => {
  const page = createApiPage();
  const w = page.api.window.getCurrentWindow();
  const seen = [];
  let prevent = false;
  await w.onCloseRequested(async (event) => {
    await settle();
    seen.push([event instanceof page.api.window.CloseRequestedEvent, event.event, event.id]);
    if (prevent) event.preventDefault();
    seen.push(event.isPreventDefault());
  });
  const handler = page.calls[0].args.handler;
  page.deliver(handler, 'orbel://close-requested', null, 4);
  await settle();
  await settle();
  prevent = true;
  page.deliver(handler, 'orbel://close-requested', null, 4);
  await settle();
  await settle();
  assert.deepEqual(seen, [[true, 'orbel://close-requested', 4], false, [true, 'orbel://close-requested', 4], true]);
  assert.deepEqual(commands(page).slice(1), [['plugin:window|destroy', { label: 'main' }]]);
});

test('onDragDropEvent hands over four shapes and one function removes all four listeners', async () => {
  const page = createApiPage({ answer: (cmd, args) => (cmd === 'plugin:event|listen' ? 100 + args.handler : null) });
  const seen = [];
  const stop = await page.api.webview.getCurrentWebview().onDragDropEvent((e) => seen.push([e.event, e.id, e.payload]));
  const [enter, over, drop, leave] = page.calls.map((call) => call.args.handler);
  page.deliver(enter, 'orbel://drag-enter', { paths: ['/a'], position: { x: 1, y: 2 } });
  page.deliver(over, 'orbel://drag-over', { position: { x: 3, y: 4 } });
  page.deliver(drop, 'orbel://drag-drop', { paths: ['/a', '/b'], position: { x: 5, y: 6 } });
  page.deliver(leave, 'orbel://drag-leave', null);
  assert.deepEqual(wire(seen), [
    ['orbel://drag-enter', 9, { type: 'enter', paths: ['/a'], position: { x: 1, y: 2 } }],
    ['orbel://drag-over', 9, { type: 'over', position: { x: 3, y: 4 } }],
    ['orbel://drag-drop', 9, { type: 'drop', paths: ['/a', '/b'], position: { x: 5, y: 6 } }],
    ['orbel://drag-leave', 9, { type: 'leave' }],
  ]);
  assert.ok(seen[0][2].position instanceof page.api.dpi.PhysicalPosition);
  stop();
  await settle();
  assert.deepEqual(page.unregistered, [['orbel://drag-enter', 101], ['orbel://drag-over', 102], ['orbel://drag-drop', 103],
    ['orbel://drag-leave', 104]]);
  assert.deepEqual(commands(page).slice(4).map(([cmd, args]) => [cmd, args.eventId]),
    [['plugin:event|unlisten', 101], ['plugin:event|unlisten', 102], ['plugin:event|unlisten', 103], ['plugin:event|unlisten', 104]]);
});

test('window events arrive in their shapes', async () => {
  const page = createApiPage();
  const w = page.api.window.getCurrentWindow();
  const seen = [];
  await w.onResized((e) => seen.push(e.payload));
  await w.onMoved((e) => seen.push(e.payload));
  await w.onFocusChanged((e) => seen.push(e.payload));
  await w.onScaleChanged((e) => seen.push(e.payload));
  await w.onThemeChanged((e) => seen.push(e.payload));
  const [resize, move, focus, blur, scale, theme] = page.calls.map((call) => call.args.handler);
  page.deliver(resize, 'orbel://resize', { width: 3, height: 4 });
  page.deliver(move, 'orbel://move', { x: 5, y: 6 });
  page.deliver(focus, 'orbel://focus', null);
  page.deliver(blur, 'orbel://blur', null);
  page.deliver(scale, 'orbel://scale-change', { scaleFactor: 2, size: { width: 1, height: 1 } });
  page.deliver(theme, 'orbel://theme-changed', 'dark');
  assert.ok(seen[0] instanceof page.api.dpi.PhysicalSize && seen[1] instanceof page.api.dpi.PhysicalPosition);
  assert.deepEqual(wire(seen), [{ width: 3, height: 4 }, { x: 5, y: 6 }, true, false,
    { scaleFactor: 2, size: { width: 1, height: 1 } }, 'dark']);
});

test('once unlistens by the delivered id before it calls the handler', async () => {
  const page = createApiPage({ answer: () => 50 });
  const order = [];
  await page.api.event.once('ping', (e) => order.push(['handler', e.payload, [...page.unregistered]]));
  page.deliver(page.calls[0].args.handler, 'ping', 'p', 50);
  await settle();
  assert.deepEqual(wire(order), [['handler', 'p', [['ping', 50]]]]);
  assert.deepEqual(commands(page)[1], ['plugin:event|unlisten', { event: 'ping', eventId: 50 }]);
});

test('menu actions and update progress arrive through the bridge\'s channel', async () => {
  const page = createApiPage({ answer: (cmd) => (cmd === 'plugin:menu|new' ? [5, 'open'] : 41) });
  const clicks = [];
  await page.api.menu.Menu.new({
    action: (id) => clicks.push(['menu', id]),
    items: [{ text: 'Nested', action: (id) => clicks.push(['nested', id]) }],
  });
  const { handler, options } = page.calls[0].args;
  assert.ok(handler instanceof page.api.core.Channel);
  // Delivered out of order: the channel puts them right.
  page.internals.runCallback(handler.id, { message: 'second', index: 1 });
  page.internals.runCallback(handler.id, { message: 'first', index: 0 });
  page.internals.runCallback(options.items[0].handler.id, { message: 'n', index: 0 });
  assert.deepEqual(clicks, [['menu', 'first'], ['menu', 'second'], ['nested', 'n']]);

  const update = new page.api.updater.Update({ rid: 40 });
  const progress = [];
  await update.download((event) => progress.push(event));
  page.internals.runCallback(page.calls[1].args.onEvent.id, { message: { event: 'Finished' }, index: 0 });
  assert.deepEqual(wire(progress), [{ event: 'Finished' }]);
});

test('Update.install before Update.download rejects and invokes nothing', async () => {
  const page = createApiPage();
  const update = new page.api.updater.Update({ rid: 40 });
  await assert.rejects(update.install(), (e) => e === 'Update.install called before Update.download');
  assert.deepEqual(page.calls, []);
});

test('positions and sizes take their own and the wrapped form and convert by the scale factor', () => {
  const { api } = createApiPage();
  const { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position } = api.dpi;
  const cases = [
    [new LogicalSize(2, 3), 'Logical', { width: 2, height: 3 }],
    [new LogicalSize({ width: 2, height: 3 }), 'Logical', { width: 2, height: 3 }],
    [new LogicalSize({ Logical: { width: 2, height: 3 } }), 'Logical', { width: 2, height: 3 }],
    [new PhysicalSize({ Physical: { width: 4, height: 6 } }), 'Physical', { width: 4, height: 6 }],
    [new LogicalPosition({ Logical: { x: 1, y: 2 } }), 'Logical', { x: 1, y: 2 }],
    [new PhysicalPosition({ x: 1, y: 2 }), 'Physical', { x: 1, y: 2 }],
    [new Size(new PhysicalSize(4, 6)), undefined, { Physical: { width: 4, height: 6 } }],
    [new Size({ Logical: { width: 2, height: 3 } }), undefined, { Logical: { width: 2, height: 3 } }],
    [new Position({ Physical: { x: 1, y: 2 } }), undefined, { Physical: { x: 1, y: 2 } }],
    [new Position(new LogicalPosition(1, 2)), undefined, { Logical: { x: 1, y: 2 } }],
  ];
  for (const [value, type, json] of cases) {
    assert.equal(value.type, type);
    assert.deepEqual(JSON.parse(JSON.stringify(value)), json);
  }
  assert.deepEqual(wire(new LogicalSize(2, 3).toPhysical(2)), { width: 4, height: 6 });
  assert.ok(new LogicalSize(2, 3).toPhysical(2) instanceof PhysicalSize);
  assert.deepEqual(wire(new PhysicalPosition(4, 6).toLogical(2)), { x: 2, y: 3 });
  assert.deepEqual(wire(new Size(new LogicalSize(2, 3)).toPhysical(2)), { width: 4, height: 6 });
  assert.deepEqual(wire(new Position(new PhysicalPosition(4, 6)).toLogical(2)), { x: 2, y: 3 });
  assert.throws(() => new Size({ width: 1, height: 1 }), { name: 'TypeError' });
});

test('in the shell\'s own page the scripts follow the bridge and reach its transport', async () => {
  const bodies = [];
  const page = createPage({
    // The event command set's page script is not part of this list; its one function is.
    beforeScripts: "Object.defineProperty(window, '__ORBEL_EVENT_PLUGIN_INTERNALS__', { value: { unregisterListener() {} } });",
    fetch: (url, init) => {
      bodies.push([decodeURIComponent(url.slice('ipc://localhost/'.length)), init.body]);
      return okJson(url.includes('version') ? '0.1.1' : null);
    },
  });
  const sources = page.scripts.map((script) => script.source);
  assert.deepEqual(sources.slice(-6), globalApiScripts(), 'the six scripts close the list');
  const api = page.run('window.__ORBEL__');
  assert.equal(await api.app.getVersion(), '0.1.1');
  await api.clipboardManager.writeText('copied');
  const channel = new api.core.Channel();
  await api.core.invoke('plugin:x|y', { channel });
  assert.deepEqual(bodies, [
    ['plugin:app|version', '{}'],
    ['plugin:clipboard-manager|write_text', '{"text":"copied"}'],
    ['plugin:x|y', JSON.stringify({ channel: '__CHANNEL__:' + channel.id })],
  ]);
  assert.ok(page.internals.callbacks.has(channel.id), 'the channel registered with the bridge');
});

test('the core bundle holds the bridge\'s own channel.js', () => {
  const channel = fs.readFileSync(path.join(process.env.KORVANDEL_SOURCE_DIR, 'bridge/js/channel.js'), 'utf8');
  const core = globalApiScripts()[0];
  assert.ok(core.includes(channel.trim()));
  assert.equal(core.split('class Channel').length, 2, 'one Channel class');
});
