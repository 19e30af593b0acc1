'use strict';
// What each function of window.__ORBEL__ sends: one row per function with the commands it
// invokes (name and exact argument object, in order) and, where it shapes the answer, what
// it resolves with. Sizes, positions and channels are compared in their wire form.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createApiPage, settle, wire } = require('./api_harness.js');

const CHANNEL = '<channel>';
const none = {};

// An answer for each command name; anything else is answered with null.
function answers(table) {
  return (cmd) => (cmd in table ? table[cmd] : null);
}

const monitor = {
  name: 'screen',
  scaleFactor: 2,
  position: { x: 0, y: 0 },
  size: { width: 1920, height: 1080 },
  workArea: { position: { x: 0, y: 24 }, size: { width: 1920, height: 1056 } },
};

function assertMonitor(result, api) {
  assert.equal(result.name, 'screen');
  assert.equal(result.scaleFactor, 2);
  assert.ok(result.position instanceof api.dpi.PhysicalPosition);
  assert.ok(result.size instanceof api.dpi.PhysicalSize);
  assert.ok(result.workArea.position instanceof api.dpi.PhysicalPosition);
  assert.ok(result.workArea.size instanceof api.dpi.PhysicalSize);
  assert.deepEqual(wire(result), wire(monitor));
}

const updateMetadata = { rid: 40, currentVersion: '0.1.1', version: '0.2.0', date: 'today', body: 'notes', rawJson: {} };

// [name, call(api, page), [[command, arguments], ...], options]: options.answer answers
// the invokes, options.result(value, api, page) checks what the call resolved with.
const rows = [
  // core
  ['core.invoke', (api) => api.core.invoke('plugin:x|y', { a: 1 }, { headers: { h: 'v' } }),
    [['plugin:x|y', { a: 1 }]], { answer: () => 'answer', result: (r, api, page) => {
      assert.equal(r, 'answer');
      assert.deepEqual(wire(page.calls[0].options), { headers: { h: 'v' } });
    } }],
  ['core.invoke without arguments', (api) => api.core.invoke('plugin:x|y'), [['plugin:x|y', none]]],
  ['core.transformCallback', (api) => {
    const seen = [];
    return [api.core.transformCallback((data) => seen.push(data), true), seen];
  }, [], { result: ([id, seen], api, page) => {
    page.internals.runCallback(id, 'data');
    assert.deepEqual(seen, ['data']);
    assert.equal(page.callbacks.has(id), false, 'a once callback is gone after its call');
  } }],
  ['core.convertFileSrc', (api) => api.core.convertFileSrc('/a b'), [],
    { result: (r) => assert.equal(r, 'asset://localhost/%2Fa%20b') }],
  ['core.isOrbel', (api) => api.core.isOrbel(), [], { result: (r) => assert.equal(r, true) }],
  ['core.checkPermissions', (api) => api.core.checkPermissions('notification'),
    [['plugin:notification|check_permissions', none]]],
  ['core.requestPermissions', (api) => api.core.requestPermissions('notification'),
    [['plugin:notification|request_permissions', none]]],
  ['core.addPluginListener', (api) => api.core.addPluginListener('app', 'back-button', () => {}),
    [['plugin:app|register_listener', { event: 'back-button', handler: CHANNEL }]],
    { result: (r, api) => {
      assert.ok(r instanceof api.core.PluginListener);
      assert.deepEqual([r.plugin, r.event, typeof r.channelId], ['app', 'back-button', 'number']);
    } }],
  ['core.PluginListener.unregister', (api) => new api.core.PluginListener('app', 'back-button', 5).unregister(),
    [['plugin:app|remove_listener', { event: 'back-button', channelId: 5 }]]],
  ['core.Resource.close', (api) => new api.core.Resource(4).close(), [['plugin:resources|close', { rid: 4 }]]],

  // app
  ['app.getVersion', (api) => api.app.getVersion(), [['plugin:app|version', none]]],
  ['app.getName', (api) => api.app.getName(), [['plugin:app|name', none]]],
  ['app.getIdentifier', (api) => api.app.getIdentifier(), [['plugin:app|identifier', none]]],
  ['app.getOrbelVersion', (api) => api.app.getOrbelVersion(), [['plugin:app|orbel_version', none]]],
  ['app.getBundleType', (api) => api.app.getBundleType(), [['plugin:app|bundle_type', none]]],
  ['app.show', (api) => api.app.show(), [['plugin:app|app_show', none]]],
  ['app.hide', (api) => api.app.hide(), [['plugin:app|app_hide', none]]],
  ['app.setTheme', (api) => api.app.setTheme('dark'), [['plugin:app|set_app_theme', { theme: 'dark' }]]],
  ['app.setDockVisibility', (api) => api.app.setDockVisibility(false),
    [['plugin:app|set_dock_visibility', { visible: false }]]],
  ['app.defaultWindowIcon', (api) => api.app.defaultWindowIcon(), [['plugin:app|default_window_icon', none]],
    { answer: () => 12, result: (r, api) => assert.ok(r instanceof api.image.Image && r.rid === 12) }],
  ['app.defaultWindowIcon without an icon', (api) => api.app.defaultWindowIcon(),
    [['plugin:app|default_window_icon', none]], { result: (r) => assert.equal(r, null) }],
  ['app.fetchDataStoreIdentifiers', (api) => api.app.fetchDataStoreIdentifiers(),
    [['plugin:app|fetch_data_store_identifiers', none]]],
  ['app.removeDataStore', (api) => api.app.removeDataStore([1, 2]),
    [['plugin:app|remove_data_store', { uuid: [1, 2] }]]],
  ['app.supportsMultipleWindows', (api) => api.app.supportsMultipleWindows(),
    [['plugin:app|supports_multiple_windows', none]]],
  ['app.onBackButtonPress', (api) => api.app.onBackButtonPress(() => {}),
    [['plugin:app|register_listener', { event: 'back-button', handler: CHANNEL }]]],

  // event
  ['event.listen', (api) => api.event.listen('ping', () => {}),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'Any' }, handler: 1 }]]],
  ['event.listen with a label', (api) => api.event.listen('ping', () => {}, { target: 'main' }),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'AnyLabel', label: 'main' }, handler: 1 }]]],
  ['event.listen with a target', (api) => api.event.listen('ping', () => {}, { target: { kind: 'App' } }),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'App' }, handler: 1 }]]],
  ['event.listen, then its unlisten', async (api) => (await api.event.listen('ping', () => {}))(),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'Any' }, handler: 1 }],
      ['plugin:event|unlisten', { event: 'ping', eventId: 77 }]],
    { answer: answers({ 'plugin:event|listen': 77 }),
      result: (r, api, page) => assert.deepEqual(page.unregistered, [['ping', 77]]) }],
  ['event.once', (api) => api.event.once('ping', () => {}, { target: 'main' }),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'AnyLabel', label: 'main' }, handler: 1 }]]],
  ['event.emit', (api) => api.event.emit('ping', { n: 1 }), [['plugin:event|emit', { event: 'ping', payload: { n: 1 } }]]],
  ['event.emitTo a label', (api) => api.event.emitTo('main', 'ping', 2),
    [['plugin:event|emit_to', { target: { kind: 'AnyLabel', label: 'main' }, event: 'ping', payload: 2 }]]],
  ['event.emitTo a target', (api) => api.event.emitTo({ kind: 'Window', label: 'w' }, 'ping'),
    [['plugin:event|emit_to', { target: { kind: 'Window', label: 'w' }, event: 'ping', payload: undefined }]]],

  // image
  ['image.Image.new', (api) => api.image.Image.new([1, 2, 3, 4], 1, 1),
    [['plugin:image|new', { rgba: [1, 2, 3, 4], width: 1, height: 1 }]],
    { answer: () => 3, result: (r, api) => assert.ok(r instanceof api.image.Image && r.rid === 3) }],
  ['image.Image.fromBytes', (api) => api.image.Image.fromBytes([9]), [['plugin:image|from_bytes', { bytes: [9] }]],
    { answer: () => 3, result: (r, api) => assert.ok(r instanceof api.image.Image) }],
  ['image.Image.fromPath', (api) => api.image.Image.fromPath('/i.png'), [['plugin:image|from_path', { path: '/i.png' }]],
    { answer: () => 3, result: (r, api) => assert.ok(r instanceof api.image.Image) }],
  ['image.Image.rgba', (api) => new api.image.Image(3).rgba(), [['plugin:image|rgba', { rid: 3 }]],
    { answer: () => [1, 2], result: (r) => assert.deepEqual(wire(r), new Uint8Array([1, 2])) }],
  ['image.Image.size', (api) => new api.image.Image(3).size(), [['plugin:image|size', { rid: 3 }]]],
  ['image.transformImage', (api) => {
    const { Image, transformImage } = api.image;
    const bytes = new Uint8Array([1]);
    return [transformImage(null), transformImage(undefined), transformImage('/p.png'), transformImage(new Image(8)),
      transformImage(bytes) === bytes];
  }, [], { result: (r) => assert.deepEqual(wire(r), [null, null, '/p.png', 8, true]) }],

  // menu: creation
  ['menu.MenuItem.new', (api) => api.menu.MenuItem.new({ text: 'Open', id: 'open', action: () => {} }),
    [['plugin:menu|new', { kind: 'MenuItem', options: { text: 'Open', id: 'open' }, handler: CHANNEL }]],
    { answer: () => [5, 'open'], result: (r, api) => {
      assert.ok(r instanceof api.menu.MenuItem);
      assert.deepEqual([r.rid, r.id, r.kind], [5, 'open', 'MenuItem']);
    } }],
  ['menu.CheckMenuItem.new', (api) => api.menu.CheckMenuItem.new({ text: 'Wrap', checked: true }),
    [['plugin:menu|new', { kind: 'Check', options: { text: 'Wrap', checked: true }, handler: CHANNEL }]],
    { answer: () => [5, '1'], result: (r, api) => assert.ok(r instanceof api.menu.CheckMenuItem && r.kind === 'Check') }],
  ['menu.IconMenuItem.new', (api) => api.menu.IconMenuItem.new({ text: 'Star', icon: new api.image.Image(9) }),
    [['plugin:menu|new', { kind: 'Icon', options: { text: 'Star', icon: 9 }, handler: CHANNEL }]],
    { answer: () => [5, '1'], result: (r, api) => assert.ok(r instanceof api.menu.IconMenuItem && r.kind === 'Icon') }],
  ['menu.PredefinedMenuItem.new', (api) =>
    api.menu.PredefinedMenuItem.new({ item: { About: { name: 'K', icon: new api.image.Image(9) } } }),
    [['plugin:menu|new', { kind: 'Predefined', options: { item: { About: { name: 'K', icon: 9 } } }, handler: CHANNEL }]],
    { answer: () => [5, '1'], result: (r, api) => assert.ok(r instanceof api.menu.PredefinedMenuItem) }],
  ['menu.Submenu.new', (api) => api.menu.Submenu.new({
    text: 'File',
    items: [new api.menu.MenuItem(7, 'x'), { text: 'Close', action: () => {}, items: [{ text: 'Deep', icon: null }] }],
  }), [['plugin:menu|new', { kind: 'Submenu', handler: CHANNEL, options: {
    text: 'File',
    items: [[7, 'MenuItem'], { text: 'Close', handler: CHANNEL, items: [{ text: 'Deep', icon: null }] }],
  } }]], { answer: () => [5, '1'], result: (r, api) => assert.ok(r instanceof api.menu.Submenu) }],
  ['menu.Menu.new', (api) => api.menu.Menu.new(), [['plugin:menu|new', { kind: 'Menu', options: undefined, handler: CHANNEL }]],
    { answer: () => [5, '1'], result: (r, api) => assert.ok(r instanceof api.menu.Menu && r.kind === 'Menu') }],
  ['menu.Menu.default', (api) => api.menu.Menu.default(), [['plugin:menu|create_default', none]],
    { answer: () => [6, '2'], result: (r, api) => assert.ok(r instanceof api.menu.Menu && r.rid === 6) }],
  ['menu.itemFromKind', (api) => ['MenuItem', 'Check', 'Icon', 'Predefined', 'Submenu', 'Menu']
    .map((kind) => api.menu.itemFromKind([1, 'id', kind])), [],
  { result: (r, api) => assert.deepEqual(r.map((item) => item.constructor),
    [api.menu.MenuItem, api.menu.CheckMenuItem, api.menu.IconMenuItem, api.menu.PredefinedMenuItem,
      api.menu.Submenu, api.menu.Menu]) }],

  // menu: methods (rid 5; kind as the class says)
  ['menu item text', (api) => new api.menu.MenuItem(5, 'a').text(), [['plugin:menu|text', { rid: 5, kind: 'MenuItem' }]]],
  ['menu item setText', (api) => new api.menu.PredefinedMenuItem(5, 'a').setText('T'),
    [['plugin:menu|set_text', { rid: 5, kind: 'Predefined', text: 'T' }]]],
  ['menu item isEnabled', (api) => new api.menu.Submenu(5, 'a').isEnabled(),
    [['plugin:menu|is_enabled', { rid: 5, kind: 'Submenu' }]]],
  ['menu item setEnabled', (api) => new api.menu.CheckMenuItem(5, 'a').setEnabled(false),
    [['plugin:menu|set_enabled', { rid: 5, kind: 'Check', enabled: false }]]],
  ['menu item setAccelerator', (api) => new api.menu.IconMenuItem(5, 'a').setAccelerator('CmdOrCtrl+K'),
    [['plugin:menu|set_accelerator', { rid: 5, kind: 'Icon', accelerator: 'CmdOrCtrl+K' }]]],
  ['menu item isChecked', (api) => new api.menu.CheckMenuItem(5, 'a').isChecked(), [['plugin:menu|is_checked', { rid: 5 }]]],
  ['menu item setChecked', (api) => new api.menu.CheckMenuItem(5, 'a').setChecked(true),
    [['plugin:menu|set_checked', { rid: 5, checked: true }]]],
  ['menu item setIcon', (api) => new api.menu.Submenu(5, 'a').setIcon(new api.image.Image(9)),
    [['plugin:menu|set_icon', { rid: 5, kind: 'Submenu', icon: 9 }]]],
  ['menu append', (api) => new api.menu.Menu(5, 'm').append(new api.menu.CheckMenuItem(7, 'c')),
    [['plugin:menu|append', { rid: 5, kind: 'Menu', items: [[7, 'Check']] }]]],
  ['menu prepend', (api) => new api.menu.Submenu(5, 's').prepend([new api.menu.MenuItem(7, 'c'), new api.menu.Submenu(8, 'd')]),
    [['plugin:menu|prepend', { rid: 5, kind: 'Submenu', items: [[7, 'MenuItem'], [8, 'Submenu']] }]]],
  ['menu insert', (api) => new api.menu.Menu(5, 'm').insert(new api.menu.PredefinedMenuItem(7, 'p'), 2),
    [['plugin:menu|insert', { rid: 5, kind: 'Menu', items: [[7, 'Predefined']], position: 2 }]]],
  ['menu remove', (api) => new api.menu.Menu(5, 'm').remove(new api.menu.IconMenuItem(7, 'i')),
    [['plugin:menu|remove', { rid: 5, kind: 'Menu', item: [7, 'Icon'] }]]],
  ['menu removeAt', (api) => new api.menu.Menu(5, 'm').removeAt(0), [['plugin:menu|remove_at', { rid: 5, kind: 'Menu', position: 0 }]]],
  ['menu items', (api) => new api.menu.Submenu(5, 's').items(), [['plugin:menu|items', { rid: 5, kind: 'Submenu' }]],
    { answer: () => [[7, 'a', 'Check'], [8, 'b', 'Submenu']], result: (r, api) => {
      assert.ok(r[0] instanceof api.menu.CheckMenuItem && r[1] instanceof api.menu.Submenu);
      assert.deepEqual(r.map((item) => [item.rid, item.id]), [[7, 'a'], [8, 'b']]);
    } }],
  ['menu get', (api) => new api.menu.Menu(5, 'm').get('a'), [['plugin:menu|get', { rid: 5, kind: 'Menu', id: 'a' }]]],
  ['menu popup', (api) => new api.menu.Menu(5, 'm').popup(new api.dpi.LogicalPosition(3, 4), api.window.getCurrentWindow()),
    [['plugin:menu|popup', { rid: 5, kind: 'Menu', window: 'main', at: { Logical: { x: 3, y: 4 } } }]]],
  ['menu popup at the pointer', (api) => new api.menu.Submenu(5, 's').popup(),
    [['plugin:menu|popup', { rid: 5, kind: 'Submenu', window: null, at: null }]]],
  ['menu setAsAppMenu', (api) => new api.menu.Menu(5, 'm').setAsAppMenu(), [['plugin:menu|set_as_app_menu', { rid: 5 }]]],
  ['menu setAsWindowMenu', (api) => new api.menu.Menu(5, 'm').setAsWindowMenu(api.window.getCurrentWindow()),
    [['plugin:menu|set_as_window_menu', { rid: 5, window: 'main' }]]],
  ['submenu setAsWindowsMenuForNSApp', (api) => new api.menu.Submenu(5, 's').setAsWindowsMenuForNSApp(),
    [['plugin:menu|set_as_windows_menu_for_nsapp', { rid: 5 }]]],
  ['submenu setAsHelpMenuForNSApp', (api) => new api.menu.Submenu(5, 's').setAsHelpMenuForNSApp(),
    [['plugin:menu|set_as_help_menu_for_nsapp', { rid: 5 }]]],

  // path (the directory functions have a table of their own below)
  ['path.resolveResource', (api) => api.path.resolveResource('a/b'),
    [['plugin:path|resolve_directory', { directory: 11, path: 'a/b' }]]],
  ['path.basename', (api) => api.path.basename('/a/b.txt', '.txt'),
    [['plugin:path|basename', { path: '/a/b.txt', ext: '.txt' }]]],
  ['path.dirname', (api) => api.path.dirname('/a/b'), [['plugin:path|dirname', { path: '/a/b' }]]],
  ['path.extname', (api) => api.path.extname('b.txt'), [['plugin:path|extname', { path: 'b.txt' }]]],
  ['path.isAbsolute', (api) => api.path.isAbsolute('/a'), [['plugin:path|is_absolute', { path: '/a' }]]],
  ['path.join', (api) => api.path.join('a', 'b', 'c'), [['plugin:path|join', { paths: ['a', 'b', 'c'] }]]],
  ['path.normalize', (api) => api.path.normalize('a/./b'), [['plugin:path|normalize', { path: 'a/./b' }]]],
  ['path.resolve', (api) => api.path.resolve('a', '/b'), [['plugin:path|resolve', { paths: ['a', '/b'] }]]],
  ['path.sep, synchronously', (api) => ({ value: api.path.sep() }), [], { result: (r) => assert.deepEqual(wire(r), { value: '/' }) }],
  ['path.delimiter, synchronously', (api) => ({ value: api.path.delimiter() }), [],
    { result: (r) => assert.deepEqual(wire(r), { value: ':' }) }],

  // tray (no such command set in this shell; the calls are still made)
  ['tray.TrayIcon.new', (api) => api.tray.TrayIcon.new({
    tooltip: 'K', menu: new api.menu.Menu(5, 'm'), icon: new api.image.Image(9), action: () => {},
  }), [['plugin:tray|new', { options: { tooltip: 'K', menu: [5, 'Menu'], icon: 9 }, handler: CHANNEL }]],
  { answer: () => [20, 'tray'], result: (r, api) => assert.ok(r instanceof api.tray.TrayIcon && r.rid === 20 && r.id === 'tray') }],
  ['tray.TrayIcon.getById', (api) => api.tray.TrayIcon.getById('tray'), [['plugin:tray|get_by_id', { id: 'tray' }]],
    { answer: () => 20, result: (r, api) => assert.ok(r instanceof api.tray.TrayIcon && r.rid === 20) }],
  ['tray.TrayIcon.removeById', (api) => api.tray.TrayIcon.removeById('tray'), [['plugin:tray|remove_by_id', { id: 'tray' }]]],
  ['tray setIcon', (api) => new api.tray.TrayIcon(20, 't').setIcon('/i.png'),
    [['plugin:tray|set_icon', { rid: 20, icon: '/i.png' }]]],
  ['tray setMenu', (api) => new api.tray.TrayIcon(20, 't').setMenu(new api.menu.Menu(5, 'm')),
    [['plugin:tray|set_menu', { rid: 20, menu: [5, 'Menu'] }]]],
  ['tray setTooltip', (api) => new api.tray.TrayIcon(20, 't').setTooltip('x'),
    [['plugin:tray|set_tooltip', { rid: 20, tooltip: 'x' }]]],
  ['tray setTitle', (api) => new api.tray.TrayIcon(20, 't').setTitle('x'), [['plugin:tray|set_title', { rid: 20, title: 'x' }]]],
  ['tray setVisible', (api) => new api.tray.TrayIcon(20, 't').setVisible(true),
    [['plugin:tray|set_visible', { rid: 20, visible: true }]]],
  ['tray setTempDirPath', (api) => new api.tray.TrayIcon(20, 't').setTempDirPath('/tmp'),
    [['plugin:tray|set_temp_dir_path', { rid: 20, path: '/tmp' }]]],
  ['tray setIconAsTemplate', (api) => new api.tray.TrayIcon(20, 't').setIconAsTemplate(true),
    [['plugin:tray|set_icon_as_template', { rid: 20, asTemplate: true }]]],
  ['tray setIconWithAsTemplate', (api) => new api.tray.TrayIcon(20, 't').setIconWithAsTemplate(new api.image.Image(9), false),
    [['plugin:tray|set_icon_with_as_template', { rid: 20, icon: 9, asTemplate: false }]]],
  ['tray setMenuOnLeftClick', (api) => new api.tray.TrayIcon(20, 't').setMenuOnLeftClick(false),
    [['plugin:tray|set_show_menu_on_left_click', { rid: 20, onLeft: false }]]],
  ['tray setShowMenuOnLeftClick', (api) => new api.tray.TrayIcon(20, 't').setShowMenuOnLeftClick(true),
    [['plugin:tray|set_show_menu_on_left_click', { rid: 20, onLeft: true }]]],

  // window: module functions
  ['window.getCurrentWindow', (api) => api.window.getCurrentWindow(), [],
    { result: (r, api) => assert.ok(r instanceof api.window.Window && r.label === 'main') }],
  ['window.getAllWindows', (api) => api.window.getAllWindows(), [['plugin:window|get_all_windows', none]],
    { answer: () => ['main', 'other'], result: (r, api) => {
      assert.ok(r.every((w) => w instanceof api.window.Window));
      assert.deepEqual(r.map((w) => w.label), ['main', 'other']);
    } }],
  ['window.availableMonitors', (api) => api.window.availableMonitors(), [['plugin:window|available_monitors', none]],
    { answer: () => [monitor], result: (r, api) => assertMonitor(r[0], api) }],
  ['window.currentMonitor', (api) => api.window.currentMonitor(), [['plugin:window|current_monitor', none]],
    { answer: () => monitor, result: assertMonitor }],
  ['window.primaryMonitor', (api) => api.window.primaryMonitor(), [['plugin:window|primary_monitor', none]],
    { answer: () => monitor, result: assertMonitor }],
  ['window.monitorFromPoint', (api) => api.window.monitorFromPoint(5, 6), [['plugin:window|monitor_from_point', { x: 5, y: 6 }]],
    { result: (r) => assert.equal(r, null) }],
  ['window.cursorPosition', (api) => api.window.cursorPosition(), [['plugin:window|cursor_position', none]],
    { answer: () => ({ x: 1.5, y: 2 }), result: (r, api) => {
      assert.ok(r instanceof api.dpi.PhysicalPosition);
      assert.deepEqual([r.x, r.y], [1.5, 2]);
    } }],

  // window: the Window class beyond the naming rule
  ['window.Window constructor', (api) => { new api.window.Window('w', { title: 'T', parent: api.window.getCurrentWindow() }); },
    [['plugin:window|create', { options: { title: 'T', parent: 'main', label: 'w' } }]]],
  ['window.Window.getByLabel', (api) => api.window.Window.getByLabel('other'), [['plugin:window|get_all_windows', none]],
    { answer: () => ['main', 'other'], result: (r) => assert.equal(r.label, 'other') }],
  ['window.Window.getCurrent', (api) => api.window.Window.getCurrent(), [], { result: (r) => assert.equal(r.label, 'main') }],
  ['window.Window.getAll', (api) => api.window.Window.getAll(), [['plugin:window|get_all_windows', none]],
    { answer: () => ['main'], result: (r) => assert.equal(r[0].label, 'main') }],
  ['window.Window.getFocusedWindow', (api) => api.window.Window.getFocusedWindow(),
    [['plugin:window|get_all_windows', none], ['plugin:window|is_focused', { label: 'main' }],
      ['plugin:window|is_focused', { label: 'other' }]],
    { answer: (cmd, args) => (cmd.endsWith('get_all_windows') ? ['main', 'other'] : args.label === 'other'),
      result: (r) => assert.equal(r.label, 'other') }],
  ['window requestUserAttention Critical', (api) => api.window.getCurrentWindow().requestUserAttention(1),
    [['plugin:window|request_user_attention', { label: 'main', value: { type: 'Critical' } }]]],
  ['window requestUserAttention Informational', (api) => api.window.getCurrentWindow().requestUserAttention(2),
    [['plugin:window|request_user_attention', { label: 'main', value: { type: 'Informational' } }]]],
  ['window requestUserAttention none', (api) => api.window.getCurrentWindow().requestUserAttention(null),
    [['plugin:window|request_user_attention', { label: 'main', value: null }]]],
  ['window clearEffects', (api) => api.window.getCurrentWindow().clearEffects(),
    [['plugin:window|set_effects', { label: 'main', value: null }]]],
  ['window setSizeConstraints', (api) => api.window.getCurrentWindow().setSizeConstraints({ minWidth: 100, maxHeight: 0 }),
    [['plugin:window|set_size_constraints', { label: 'main', value: {
      minWidth: { Logical: 100 }, minHeight: null, maxWidth: null, maxHeight: { Logical: 0 } } }]]],
  ['window setMinSize without a size', (api) => api.window.getCurrentWindow().setMinSize(),
    [['plugin:window|set_min_size', { label: 'main', value: null }]]],
  ['window setMaxSize without a size', (api) => api.window.getCurrentWindow().setMaxSize(null),
    [['plugin:window|set_max_size', { label: 'main', value: null }]]],
  ['window setBackgroundColor', (api) => api.window.getCurrentWindow().setBackgroundColor([1, 2, 3]),
    [['plugin:window|set_background_color', { color: [1, 2, 3] }]]],
  ['window listen', (api) => api.window.getCurrentWindow().listen('ping', () => {}),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'Window', label: 'main' }, handler: 1 }]]],
  ['window once', (api) => api.window.getCurrentWindow().once('ping', () => {}),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'Window', label: 'main' }, handler: 1 }]]],
  ['window emit', (api) => api.window.getCurrentWindow().emit('ping', 1), [['plugin:event|emit', { event: 'ping', payload: 1 }]]],
  ['window emitTo', (api) => api.window.getCurrentWindow().emitTo('main', 'ping', 1),
    [['plugin:event|emit_to', { target: { kind: 'AnyLabel', label: 'main' }, event: 'ping', payload: 1 }]]],
  ['window onResized', (api) => api.window.getCurrentWindow().onResized(() => {}),
    [['plugin:event|listen', { event: 'orbel://resize', target: { kind: 'Window', label: 'main' }, handler: 1 }]]],
  ['window onMoved', (api) => api.window.getCurrentWindow().onMoved(() => {}),
    [['plugin:event|listen', { event: 'orbel://move', target: { kind: 'Window', label: 'main' }, handler: 1 }]]],
  ['window onCloseRequested', (api) => api.window.getCurrentWindow().onCloseRequested(() => {}),
    [['plugin:event|listen', { event: 'orbel://close-requested', target: { kind: 'Window', label: 'main' }, handler: 1 }]]],
  ['window onDragDropEvent', (api) => api.window.getCurrentWindow().onDragDropEvent(() => {}),
    ['enter', 'over', 'drop', 'leave'].map((name, index) =>
      ['plugin:event|listen', { event: 'orbel://drag-' + name, target: { kind: 'Window', label: 'main' }, handler: index + 1 }])],
  ['window onFocusChanged', (api) => api.window.getCurrentWindow().onFocusChanged(() => {}),
    [['plugin:event|listen', { event: 'orbel://focus', target: { kind: 'Window', label: 'main' }, handler: 1 }],
      ['plugin:event|listen', { event: 'orbel://blur', target: { kind: 'Window', label: 'main' }, handler: 2 }]]],
  ['window onScaleChanged', (api) => api.window.getCurrentWindow().onScaleChanged(() => {}),
    [['plugin:event|listen', { event: 'orbel://scale-change', target: { kind: 'Window', label: 'main' }, handler: 1 }]]],
  ['window onThemeChanged', (api) => api.window.getCurrentWindow().onThemeChanged(() => {}),
    [['plugin:event|listen', { event: 'orbel://theme-changed', target: { kind: 'Window', label: 'main' }, handler: 1 }]]],

  // webview
  ['webview.getCurrentWebview', (api) => api.webview.getCurrentWebview(), [],
    { result: (r, api) => assert.ok(r instanceof api.webview.Webview && r.label === 'main' && r.window.label === 'main') }],
  ['webview.getAllWebviews', (api) => api.webview.getAllWebviews(), [['plugin:webview|get_all_webviews', none]],
    { answer: () => [{ window_label: 'w', label: 'v' }, { windowLabel: 'x', label: 'y' }], result: (r, api) => {
      assert.ok(r.every((w) => w instanceof api.webview.Webview && w.window instanceof api.window.Window));
      assert.deepEqual(r.map((w) => [w.window.label, w.label]), [['w', 'v'], ['x', 'y']]);
    } }],
  ['webview.Webview constructor', (api) => { new api.webview.Webview(api.window.getCurrentWindow(), 'v', { url: '/x' }); },
    [['plugin:webview|create_webview', { windowLabel: 'main', options: { url: '/x', label: 'v' } }]]],
  ['webview.Webview.getByLabel', (api) => api.webview.Webview.getByLabel('v'), [['plugin:webview|get_all_webviews', none]],
    { answer: () => [{ window_label: 'w', label: 'v' }], result: (r) => assert.equal(r.label, 'v') }],
  ['webview.Webview.getCurrent', (api) => api.webview.Webview.getCurrent(), [], { result: (r) => assert.equal(r.label, 'main') }],
  ['webview.Webview.getAll', (api) => api.webview.Webview.getAll(), [['plugin:webview|get_all_webviews', none]],
    { answer: () => [], result: (r) => assert.equal(r.length, 0) }],
  ['webview position', (api) => api.webview.getCurrentWebview().position(),
    [['plugin:webview|webview_position', { label: 'main' }]],
    { answer: () => ({ x: 1, y: 2 }), result: (r, api) => assert.ok(r instanceof api.dpi.PhysicalPosition && r.y === 2) }],
  ['webview size', (api) => api.webview.getCurrentWebview().size(), [['plugin:webview|webview_size', { label: 'main' }]],
    { answer: () => ({ width: 3, height: 4 }), result: (r, api) => assert.ok(r instanceof api.dpi.PhysicalSize && r.height === 4) }],
  ['webview close', (api) => api.webview.getCurrentWebview().close(), [['plugin:webview|webview_close', { label: 'main' }]]],
  ['webview setSize', (api) => api.webview.getCurrentWebview().setSize(new api.dpi.PhysicalSize(3, 4)),
    [['plugin:webview|set_webview_size', { label: 'main', value: { Physical: { width: 3, height: 4 } } }]]],
  ['webview setPosition', (api) => api.webview.getCurrentWebview().setPosition(new api.dpi.LogicalPosition(1, 2)),
    [['plugin:webview|set_webview_position', { label: 'main', value: { Logical: { x: 1, y: 2 } } }]]],
  ['webview setFocus', (api) => api.webview.getCurrentWebview().setFocus(), [['plugin:webview|set_webview_focus', { label: 'main' }]]],
  ['webview setAutoResize', (api) => api.webview.getCurrentWebview().setAutoResize(true),
    [['plugin:webview|set_webview_auto_resize', { label: 'main', value: true }]]],
  ['webview hide', (api) => api.webview.getCurrentWebview().hide(), [['plugin:webview|webview_hide', { label: 'main' }]]],
  ['webview show', (api) => api.webview.getCurrentWebview().show(), [['plugin:webview|webview_show', { label: 'main' }]]],
  ['webview setZoom', (api) => api.webview.getCurrentWebview().setZoom(1.5),
    [['plugin:webview|set_webview_zoom', { label: 'main', value: 1.5 }]]],
  ['webview reparent', (api) => api.webview.getCurrentWebview().reparent(new api.window.Window('w', { skip: true })),
    [['plugin:webview|reparent', { label: 'main', window: 'w' }]]],
  ['webview clearAllBrowsingData', (api) => api.webview.getCurrentWebview().clearAllBrowsingData(),
    [['plugin:webview|clear_all_browsing_data', none]]],
  ['webview setBackgroundColor', (api) => api.webview.getCurrentWebview().setBackgroundColor('#fff'),
    [['plugin:webview|set_webview_background_color', { color: '#fff' }]]],
  ['webview listen', (api) => api.webview.getCurrentWebview().listen('ping', () => {}),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'Webview', label: 'main' }, handler: 1 }]]],
  ['webview once', (api) => api.webview.getCurrentWebview().once('ping', () => {}),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'Webview', label: 'main' }, handler: 1 }]]],
  ['webview emit', (api) => api.webview.getCurrentWebview().emit('ping'), [['plugin:event|emit', { event: 'ping', payload: undefined }]]],
  ['webview emitTo', (api) => api.webview.getCurrentWebview().emitTo({ kind: 'App' }, 'ping'),
    [['plugin:event|emit_to', { target: { kind: 'App' }, event: 'ping', payload: undefined }]]],
  ['webview onDragDropEvent', (api) => api.webview.getCurrentWebview().onDragDropEvent(() => {}),
    ['enter', 'over', 'drop', 'leave'].map((name, index) =>
      ['plugin:event|listen', { event: 'orbel://drag-' + name, target: { kind: 'Webview', label: 'main' }, handler: index + 1 }])],

  // webviewWindow
  ['webviewWindow.getCurrentWebviewWindow', (api) => api.webviewWindow.getCurrentWebviewWindow(), [],
    { result: (r, api) => assert.ok(r instanceof api.webviewWindow.WebviewWindow && r.label === 'main') }],
  ['webviewWindow.getAllWebviewWindows', (api) => api.webviewWindow.getAllWebviewWindows(),
    [['plugin:window|get_all_windows', none]], { answer: () => ['main'], result: (r, api) =>
      assert.ok(r[0] instanceof api.webviewWindow.WebviewWindow && r[0].label === 'main') }],
  ['webviewWindow.WebviewWindow constructor', (api) => { new api.webviewWindow.WebviewWindow('ww', { url: '/', parent: 'main' }); },
    [['plugin:webview|create_webview_window', { options: { url: '/', parent: 'main', label: 'ww' } }]]],
  ['webviewWindow.WebviewWindow.getByLabel', (api) => api.webviewWindow.WebviewWindow.getByLabel('nope'),
    [['plugin:window|get_all_windows', none]], { answer: () => ['main'], result: (r) => assert.equal(r, null) }],
  ['webviewWindow.WebviewWindow.getCurrent', (api) => api.webviewWindow.WebviewWindow.getCurrent(), [],
    { result: (r) => assert.equal(r.label, 'main') }],
  ['webviewWindow.WebviewWindow.getAll', (api) => api.webviewWindow.WebviewWindow.getAll(),
    [['plugin:window|get_all_windows', none]], { answer: () => ['a', 'b'], result: (r) => assert.equal(r.length, 2) }],
  ['webviewWindow setBackgroundColor', (api) => api.webviewWindow.getCurrentWebviewWindow().setBackgroundColor('#000'),
    [['plugin:window|set_background_color', { color: '#000' }], ['plugin:webview|set_webview_background_color', { color: '#000' }]]],
  ['webviewWindow listen', (api) => api.webviewWindow.getCurrentWebviewWindow().listen('ping', () => {}),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'WebviewWindow', label: 'main' }, handler: 1 }]]],
  ['webviewWindow once', (api) => api.webviewWindow.getCurrentWebviewWindow().once('ping', () => {}),
    [['plugin:event|listen', { event: 'ping', target: { kind: 'WebviewWindow', label: 'main' }, handler: 1 }]]],
  ['webviewWindow a window method', (api) => api.webviewWindow.getCurrentWebviewWindow().setTitle('T'),
    [['plugin:window|set_title', { label: 'main', value: 'T' }]]],
  ['webviewWindow close, setSize, setPosition, setFocus, show, hide are the window\'s', async (api) => {
    const w = api.webviewWindow.getCurrentWebviewWindow();
    await w.close();
    await w.setSize(new api.dpi.LogicalSize(1, 2));
    await w.setPosition(new api.dpi.LogicalPosition(1, 2));
    await w.setFocus();
    await w.show();
    await w.hide();
  }, [['plugin:window|close', { label: 'main' }],
    ['plugin:window|set_size', { label: 'main', value: { Logical: { width: 1, height: 2 } } }],
    ['plugin:window|set_position', { label: 'main', value: { Logical: { x: 1, y: 2 } } }],
    ['plugin:window|set_focus', { label: 'main' }], ['plugin:window|show', { label: 'main' }],
    ['plugin:window|hide', { label: 'main' }]]],
  ['webviewWindow onDragDropEvent is the window\'s, with its own target', (api) =>
    api.webviewWindow.getCurrentWebviewWindow().onDragDropEvent(() => {}),
  ['enter', 'over', 'drop', 'leave'].map((name, index) => ['plugin:event|listen',
    { event: 'orbel://drag-' + name, target: { kind: 'WebviewWindow', label: 'main' }, handler: index + 1 }])],
  ['webviewWindow webview methods', async (api) => {
    const w = api.webviewWindow.getCurrentWebviewWindow();
    await w.setZoom(2);
    await w.position();
    await w.size();
    await w.setAutoResize(false);
    await w.reparent('x');
    await w.clearAllBrowsingData();
  }, [['plugin:webview|set_webview_zoom', { label: 'main', value: 2 }], ['plugin:webview|webview_position', { label: 'main' }],
    ['plugin:webview|webview_size', { label: 'main' }], ['plugin:webview|set_webview_auto_resize', { label: 'main', value: false }],
    ['plugin:webview|reparent', { label: 'main', window: 'x' }], ['plugin:webview|clear_all_browsing_data', none]],
  { answer: answers({ 'plugin:webview|webview_position': { x: 0, y: 0 }, 'plugin:webview|webview_size': { width: 1, height: 1 } }) }],

  // clipboardManager
  ['clipboardManager.readText', (api) => api.clipboardManager.readText(), [['plugin:clipboard-manager|read_text', none]]],
  ['clipboardManager.writeText', (api) => api.clipboardManager.writeText('t'),
    [['plugin:clipboard-manager|write_text', { label: undefined, text: 't' }]]],
  ['clipboardManager.writeText with a label', (api) => api.clipboardManager.writeText('t', { label: 'l' }),
    [['plugin:clipboard-manager|write_text', { label: 'l', text: 't' }]]],
  ['clipboardManager.writeHtml', (api) => api.clipboardManager.writeHtml('<b>t</b>', 't'),
    [['plugin:clipboard-manager|write_html', { html: '<b>t</b>', altText: 't' }]]],
  ['clipboardManager.readImage', (api) => api.clipboardManager.readImage(), [['plugin:clipboard-manager|read_image', none]],
    { answer: () => 31, result: (r, api) => assert.ok(r instanceof api.image.Image && r.rid === 31) }],
  ['clipboardManager.writeImage', (api) => api.clipboardManager.writeImage(new api.image.Image(31)),
    [['plugin:clipboard-manager|write_image', { image: 31 }]]],
  ['clipboardManager.clear', (api) => api.clipboardManager.clear(), [['plugin:clipboard-manager|clear', none]]],

  // notification
  ['notification.isPermissionGranted, undecided', (api) => api.notification.isPermissionGranted(),
    [['plugin:notification|is_permission_granted', none]], { answer: () => true, result: (r) => assert.equal(r, true) }],
  ['notification.isPermissionGranted, decided', (api, page) => {
    page.run("Notification.permission = 'denied'");
    return api.notification.isPermissionGranted();
  }, [], { result: (r) => assert.equal(r, false) }],
  ['notification.requestPermission', (api) => api.notification.requestPermission(), [],
    { result: (r) => assert.equal(r, 'granted') }],
  ['notification.sendNotification', (api) => {
    api.notification.sendNotification('Hi');
    return api.notification.sendNotification({ title: 'T', body: 'B' });
  }, [], { result: (r, api, page) => {
    assert.equal(r, undefined, 'not asynchronous');
    assert.deepEqual(wire(page.notifications), [['Hi', undefined], ['T', { title: 'T', body: 'B' }]]);
  } }],
  ['notification.registerActionTypes', (api) => api.notification.registerActionTypes([{ id: 'a', actions: [] }]),
    [['plugin:notification|register_action_types', { types: [{ id: 'a', actions: [] }] }]]],
  ['notification.pending', (api) => api.notification.pending(), [['plugin:notification|get_pending', none]]],
  ['notification.cancel', (api) => api.notification.cancel([1, 2]), [['plugin:notification|cancel', { notifications: [1, 2] }]]],
  ['notification.cancelAll', (api) => api.notification.cancelAll(), [['plugin:notification|cancel', none]]],
  ['notification.active', (api) => api.notification.active(), [['plugin:notification|get_active', none]]],
  ['notification.removeActive', (api) => api.notification.removeActive([{ id: 1 }]),
    [['plugin:notification|remove_active', { notifications: [{ id: 1 }] }]]],
  ['notification.removeAllActive', (api) => api.notification.removeAllActive(), [['plugin:notification|remove_active', none]]],
  ['notification.createChannel', (api) => api.notification.createChannel({ id: 'c', name: 'C', importance: 4 }),
    [['plugin:notification|create_channel', { id: 'c', name: 'C', importance: 4 }]]],
  ['notification.removeChannel', (api) => api.notification.removeChannel('c'), [['plugin:notification|delete_channel', { id: 'c' }]]],
  ['notification.channels', (api) => api.notification.channels(), [['plugin:notification|listChannels', none]]],
  ['notification.onNotificationReceived', (api) => api.notification.onNotificationReceived(() => {}),
    [['plugin:notification|register_listener', { event: 'notification', handler: CHANNEL }]]],
  ['notification.onAction', (api) => api.notification.onAction(() => {}),
    [['plugin:notification|register_listener', { event: 'actionPerformed', handler: CHANNEL }]]],
  ['notification.Schedule', (api) => {
    const { Schedule, ScheduleEvery } = api.notification;
    return [Schedule.at('d'), Schedule.at('d', true, true), Schedule.interval({ hour: 1 }), Schedule.every(ScheduleEvery.TwoWeeks, 3)];
  }, [], { result: (r) => assert.deepEqual(wire(r), [
    { at: { date: 'd', repeating: false, allowWhileIdle: false }, interval: undefined, every: undefined },
    { at: { date: 'd', repeating: true, allowWhileIdle: true }, interval: undefined, every: undefined },
    { at: undefined, interval: { interval: { hour: 1 }, allowWhileIdle: false }, every: undefined },
    { at: undefined, interval: undefined, every: { interval: 'twoWeeks', count: 3, allowWhileIdle: false } },
  ]) }],

  // opener
  ['opener.openUrl', (api) => api.opener.openUrl('https://x.example/', 'firefox'),
    [['plugin:opener|open_url', { url: 'https://x.example/', with: 'firefox' }]]],
  ['opener.openPath', (api) => api.opener.openPath('/tmp/a'), [['plugin:opener|open_path', { path: '/tmp/a', with: undefined }]]],
  ['opener.revealItemInDir with one path', (api) => api.opener.revealItemInDir('x'),
    [['plugin:opener|reveal_item_in_dir', { paths: ['x'] }]]],
  ['opener.revealItemInDir with a list', (api) => api.opener.revealItemInDir(['x', 'y']),
    [['plugin:opener|reveal_item_in_dir', { paths: ['x', 'y'] }]]],

  // process
  ['process.exit without a code', (api) => api.process.exit(), [['plugin:process|exit', { code: 0 }]]],
  ['process.exit', (api) => api.process.exit(3), [['plugin:process|exit', { code: 3 }]]],
  ['process.relaunch', (api) => api.process.relaunch(), [['plugin:process|restart', none]]],

  // updater
  ['updater.check', (api) => api.updater.check({ timeout: 5, headers: { 'X-Channel': 'beta', Accept: 'a' } }),
    [['plugin:updater|check', { timeout: 5, headers: [['accept', 'a'], ['x-channel', 'beta']] }]],
    { answer: () => updateMetadata, result: (r, api) => {
      assert.ok(r instanceof api.updater.Update && r instanceof api.core.Resource);
      assert.deepEqual([r.rid, r.available, r.currentVersion, r.version, r.date, r.body], [40, true, '0.1.1', '0.2.0', 'today', 'notes']);
    } }],
  ['updater.check without an update', (api) => api.updater.check(), [['plugin:updater|check', none]],
    { result: (r) => assert.equal(r, null) }],
  ['updater Update.download, then install and close', async (api) => {
    const update = new api.updater.Update(updateMetadata);
    await update.download(() => {}, { headers: new Headers([['X-A', '1']]) });
    await update.install();
    await update.close();
  }, [['plugin:updater|download', { onEvent: CHANNEL, rid: 40, headers: [['x-a', '1']] }],
    ['plugin:updater|install', { updateRid: 40, bytesRid: 41 }], ['plugin:resources|close', { rid: 40 }]],
  { answer: answers({ 'plugin:updater|download': 41 }) }],
  ['updater Update.close after a download', async (api) => {
    const update = new api.updater.Update(updateMetadata);
    await update.download();
    await update.close();
  }, [['plugin:updater|download', { onEvent: CHANNEL, rid: 40 }], ['plugin:resources|close', { rid: 41 }],
    ['plugin:resources|close', { rid: 40 }]], { answer: answers({ 'plugin:updater|download': 41 }) }],
  ['updater Update.downloadAndInstall', (api) => new api.updater.Update(updateMetadata).downloadAndInstall(undefined, { timeout: 9 }),
    [['plugin:updater|download_and_install', { onEvent: CHANNEL, rid: 40, timeout: 9 }]]],
];

// Window methods named after their commands: [method, argument, command, value sent].
const windowRule = [
  ['scaleFactor', undefined, 'scale_factor'],
  ['isFullscreen', undefined, 'is_fullscreen'],
  ['isMinimized', undefined, 'is_minimized'],
  ['isMaximized', undefined, 'is_maximized'],
  ['isFocused', undefined, 'is_focused'],
  ['isDecorated', undefined, 'is_decorated'],
  ['isResizable', undefined, 'is_resizable'],
  ['isMaximizable', undefined, 'is_maximizable'],
  ['isMinimizable', undefined, 'is_minimizable'],
  ['isClosable', undefined, 'is_closable'],
  ['isVisible', undefined, 'is_visible'],
  ['isEnabled', undefined, 'is_enabled'],
  ['isAlwaysOnTop', undefined, 'is_always_on_top'],
  ['title', undefined, 'title'],
  ['theme', undefined, 'theme'],
  ['activityName', undefined, 'activity_name'],
  ['sceneIdentifier', undefined, 'scene_identifier'],
  ['center', undefined, 'center'],
  ['maximize', undefined, 'maximize'],
  ['unmaximize', undefined, 'unmaximize'],
  ['toggleMaximize', undefined, 'toggle_maximize'],
  ['minimize', undefined, 'minimize'],
  ['unminimize', undefined, 'unminimize'],
  ['show', undefined, 'show'],
  ['hide', undefined, 'hide'],
  ['close', undefined, 'close'],
  ['destroy', undefined, 'destroy'],
  ['setFocus', undefined, 'set_focus'],
  ['startDragging', undefined, 'start_dragging'],
  ['innerPosition', undefined, 'inner_position'],
  ['outerPosition', undefined, 'outer_position'],
  ['innerSize', undefined, 'inner_size'],
  ['outerSize', undefined, 'outer_size'],
  ['setResizable', false, 'set_resizable', false],
  ['setEnabled', false, 'set_enabled', false],
  ['setMaximizable', false, 'set_maximizable', false],
  ['setMinimizable', false, 'set_minimizable', false],
  ['setClosable', false, 'set_closable', false],
  ['setTitle', 'T', 'set_title', 'T'],
  ['setDecorations', true, 'set_decorations', true],
  ['setShadow', true, 'set_shadow', true],
  ['setEffects', { effects: ['sidebar'] }, 'set_effects', { effects: ['sidebar'] }],
  ['setAlwaysOnTop', true, 'set_always_on_top', true],
  ['setAlwaysOnBottom', true, 'set_always_on_bottom', true],
  ['setContentProtected', true, 'set_content_protected', true],
  ['setFullscreen', true, 'set_fullscreen', true],
  ['setSimpleFullscreen', true, 'set_simple_fullscreen', true],
  ['setFocusable', false, 'set_focusable', false],
  ['setSkipTaskbar', true, 'set_skip_taskbar', true],
  ['setCursorGrab', true, 'set_cursor_grab', true],
  ['setCursorVisible', false, 'set_cursor_visible', false],
  ['setCursorIcon', 'hand', 'set_cursor_icon', 'hand'],
  ['setIgnoreCursorEvents', true, 'set_ignore_cursor_events', true],
  ['startResizeDragging', 'East', 'start_resize_dragging', 'East'],
  ['setBadgeCount', 5, 'set_badge_count', 5],
  ['setBadgeLabel', 'new', 'set_badge_label', 'new'],
  ['setProgressBar', { status: 'normal', progress: 5 }, 'set_progress_bar', { status: 'normal', progress: 5 }],
  ['setVisibleOnAllWorkspaces', true, 'set_visible_on_all_workspaces', true],
  ['setTitleBarStyle', 'overlay', 'set_title_bar_style', 'overlay'],
  ['setTheme', 'dark', 'set_theme', 'dark'],
  ['setSize', (api) => new api.dpi.LogicalSize(1, 2), 'set_size', { Logical: { width: 1, height: 2 } }],
  ['setMinSize', (api) => new api.dpi.PhysicalSize(1, 2), 'set_min_size', { Physical: { width: 1, height: 2 } }],
  ['setMaxSize', (api) => new api.dpi.Size(new api.dpi.LogicalSize(1, 2)), 'set_max_size', { Logical: { width: 1, height: 2 } }],
  ['setPosition', (api) => new api.dpi.PhysicalPosition(1, 2), 'set_position', { Physical: { x: 1, y: 2 } }],
  ['setCursorPosition', (api) => new api.dpi.LogicalPosition(1, 2), 'set_cursor_position', { Logical: { x: 1, y: 2 } }],
  ['setIcon', (api) => new api.image.Image(9), 'set_icon', 9],
  ['setOverlayIcon', undefined, 'set_overlay_icon', null],
];

// The directory functions of path: [function, base directory number].
const directories = [
  ['appCacheDir', 16], ['appConfigDir', 13], ['appDataDir', 14], ['appLocalDataDir', 15], ['appLogDir', 17],
  ['audioDir', 1], ['cacheDir', 2], ['configDir', 3], ['dataDir', 4], ['desktopDir', 18], ['documentDir', 6],
  ['downloadDir', 7], ['executableDir', 19], ['fontDir', 20], ['homeDir', 21], ['localDataDir', 5],
  ['pictureDir', 8], ['publicDir', 9], ['resourceDir', 11], ['runtimeDir', 22], ['tempDir', 12],
  ['templateDir', 23], ['videoDir', 10],
];

for (const [method, argument, command, value] of windowRule) {
  const takesValue = value !== undefined || method === 'setOverlayIcon';
  rows.push([`window ${method}`, (api) => {
    const given = typeof argument === 'function' ? argument(api) : argument;
    return takesValue ? api.window.getCurrentWindow()[method](given) : api.window.getCurrentWindow()[method]();
  }, [['plugin:window|' + command, takesValue ? { label: 'main', value } : { label: 'main' }]]]);
}
for (const [name, directory] of directories) {
  rows.push([`path.${name}`, (api) => api.path[name](), [['plugin:path|resolve_directory', { directory }]]]);
}

test('every function sends its command with exactly its arguments', async (t) => {
  for (const [name, call, calls, options = {}] of rows) {
    await t.test(name, async () => {
      const page = createApiPage({ answer: options.answer });
      const result = await call(page.api, page);
      await settle();
      assert.deepEqual(page.calls.map(({ cmd, args }) => [cmd, wire(args)]), calls);
      if (options.result) options.result(result, page.api, page);
    });
  }
});

test('the window getters answer physical positions and sizes', async () => {
  const page = createApiPage({ answer: (cmd) => (cmd.endsWith('position') ? { x: 1, y: 2 } : { width: 3, height: 4 }) });
  const w = page.api.window.getCurrentWindow();
  const { PhysicalPosition, PhysicalSize } = page.api.dpi;
  for (const method of ['innerPosition', 'outerPosition']) assert.ok((await w[method]()) instanceof PhysicalPosition, method);
  for (const method of ['innerSize', 'outerSize']) assert.ok((await w[method]()) instanceof PhysicalSize, method);
});

test('the table covers every function of every module', () => {
  const page = createApiPage();
  const covered = new Set(rows.map(([name]) => name.split(/[ ,]/)[0]));
  const missing = [];
  for (const [moduleName, module] of Object.entries(page.api)) {
    if (moduleName === 'mocks') continue; // api_mocks.test.js
    for (const [member, value] of Object.entries(module)) {
      if (typeof value === 'function' && !/^[A-Z]/.test(member) && !covered.has(`${moduleName}.${member}`)) {
        missing.push(`${moduleName}.${member}`);
      }
    }
  }
  assert.deepEqual(missing, []);
});
