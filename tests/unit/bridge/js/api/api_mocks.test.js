'use strict';
// The mocks module in a page without the shell (as in a web app's own tests): it provides
// the bridge members itself, serves events in the page when asked to, and clearMocks
// removes what it put there. The README's example is run as it stands.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { createApiPage, globalApiScripts, settle, wire } = require('./api_harness.js');

test('mockIPC answers every invoke, rejections included, and channels work on its callbacks', async () => {
  const page = createApiPage({ bare: true });
  const { mocks, core, app, path: paths } = page.api;
  const seen = [];
  mocks.mockIPC((cmd, args, options) => {
    seen.push([cmd, wire(args), wire(options)]);
    if (cmd === 'plugin:path|dirname') throw 'path does not have a parent';
    return cmd === 'plugin:app|name' ? 'Korvandel' : Promise.resolve(7);
  });
  assert.equal(await app.getName(), 'Korvandel');
  assert.equal(await core.invoke('plugin:x|y', { a: 1 }, { headers: { h: '1' } }), 7);
  await assert.rejects(paths.dirname('/'), (e) => e === 'path does not have a parent');

  const messages = [];
  const listener = await core.addPluginListener('app', 'back-button', (m) => messages.push(m));
  page.run(`window.__ORBEL_INTERNALS__.runCallback(${listener.channelId}, { message: 'back', index: 0 })`);
  assert.deepEqual(messages, ['back']);
  assert.deepEqual(seen, [
    ['plugin:app|name', {}, undefined],
    ['plugin:x|y', { a: 1 }, { headers: { h: '1' } }],
    ['plugin:path|dirname', { path: '/' }, undefined],
    ['plugin:app|register_listener', { event: 'back-button', handler: '<channel>' }, undefined],
  ]);
  assert.equal(page.run('window.__ORBEL_INTERNALS__.callbacks.size'), 1, 'the channel, persistent');
});

test('shouldMockEvents serves listen, emit and unlisten in the page', async () => {
  const page = createApiPage({ bare: true });
  const { mocks, event } = page.api;
  const passed = [];
  mocks.mockIPC((cmd) => passed.push(cmd), { shouldMockEvents: true });
  const heard = [];
  const unlisten = await event.listen('saved', (e) => heard.push(['listen', e.event, e.payload]));
  await event.once('saved', (e) => heard.push(['once', e.payload]));
  await event.emit('saved', 1);
  await event.emit('saved', 2);
  await unlisten();
  await event.emit('saved', 3);
  await settle();
  assert.deepEqual(heard, [['listen', 'saved', 1], ['once', 1], ['listen', 'saved', 2]]);
  await event.emitTo('main', 'saved', 4);
  assert.deepEqual(passed, ['plugin:event|emit_to'], 'what is not simulated reaches the handler');

  const plain = createApiPage({ bare: true });
  const commands = [];
  plain.api.mocks.mockIPC((cmd) => commands.push(cmd));
  await plain.api.event.listen('saved', () => {});
  await plain.api.event.emit('saved');
  assert.deepEqual(commands, ['plugin:event|listen', 'plugin:event|emit']);
});

test('mockWindows and mockConvertFileSrc, then clearMocks removes every mock', async () => {
  const page = createApiPage({ bare: true });
  const { mocks, core, window: windows, webview } = page.api;
  mocks.mockIPC(() => null, { shouldMockEvents: true });
  mocks.mockWindows('editor');
  assert.equal(windows.getCurrentWindow().label, 'editor');
  assert.equal(webview.getCurrentWebview().label, 'editor');
  mocks.mockConvertFileSrc('macos');
  assert.equal(core.convertFileSrc('/a b.png'), 'asset://localhost/%2Fa%20b.png');
  mocks.mockConvertFileSrc('windows');
  assert.equal(core.convertFileSrc('/a', 'ipc'), 'http://ipc.localhost/%2Fa');

  mocks.clearMocks();
  const left = page.run('Object.keys(window.__ORBEL_INTERNALS__).concat(Object.keys(window.__ORBEL_EVENT_PLUGIN_INTERNALS__))');
  assert.deepEqual(wire(left), []);
  await assert.rejects(core.invoke('plugin:app|name'), { name: 'TypeError' });
});

test('the README example runs as written', () => {
  const readme = fs.readFileSync(path.join(process.env.KORVANDEL_SOURCE_DIR, 'README.md'), 'utf8');
  const section = readme.split("\n## The page API in a web app's own tests\n")[1];
  assert.ok(section, 'the README has the section');
  const example = section.split('```js\n')[1].split('\n```')[0];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvandel-mocks-'));
  try {
    const names = ['core', 'clipboard_manager', 'notification', 'opener', 'process', 'updater'];
    globalApiScripts().forEach((script, index) => fs.writeFileSync(path.join(dir, `api_${names[index]}.js`), script));
    fs.writeFileSync(path.join(dir, 'orbel.test.mjs'), example);
    // A test run of its own: not a child of this runner.
    const env = { ...process.env, ORBEL_API_DIR: dir };
    delete env.NODE_TEST_CONTEXT;
    const out = execFileSync(process.execPath, ['--test', '--test-reporter=tap', 'orbel.test.mjs'], {
      cwd: dir,
      env,
      encoding: 'utf8',
    });
    assert.match(out, /# pass 1\n/);
    assert.match(out, /# fail 0\n/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
