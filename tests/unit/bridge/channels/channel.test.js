'use strict';
// The page-side Channel and the native channel scripts (from events_page_tool) in a page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { createPage, okJson, settle } = require('../js/harness.js');

function nativeSide(ops) {
  const tool = process.env.KORVANDEL_EVENTS_PAGE_TOOL;
  if (!tool) throw new Error('KORVANDEL_EVENTS_PAGE_TOOL is not set (run the tests through ctest)');
  return JSON.parse(execFileSync(tool, { input: JSON.stringify({ ops }), encoding: 'utf8' }));
}

function channelPage(options) {
  const page = createPage(options);
  page.run('window.Channel = ' + nativeSide([]).channelClass + ';');
  return page;
}

function newChannel(page, seen) {
  page.window.seen = seen;
  return page.run('new Channel((message) => window.seen.push(message))');
}

test('messages 0, 2, 1 and end 3 reach onmessage in order, then the callback is unregistered', () => {
  const page = channelPage();
  const seen = [];
  const channel = newChannel(page, seen);
  const deliver = (data) => page.internals.runCallback(channel.id, data);
  deliver({ message: 'zero', index: 0 });
  deliver({ message: 'two', index: 2 });
  assert.deepEqual(seen, ['zero']);
  deliver({ message: 'one', index: 1 });
  assert.deepEqual(seen, ['zero', 'one', 'two']);
  assert.equal(page.internals.callbacks.has(channel.id), true);
  deliver({ end: true, index: 3 });
  assert.equal(page.internals.callbacks.has(channel.id), false);
});

test('an end marker that arrives early is held until the last message', () => {
  const page = channelPage();
  const seen = [];
  const channel = newChannel(page, seen);
  const deliver = (data) => page.internals.runCallback(channel.id, data);
  deliver({ end: true, index: 2 });
  deliver({ message: 'b', index: 1 });
  assert.equal(page.internals.callbacks.has(channel.id), true);
  deliver({ message: 'a', index: 0 });
  assert.deepEqual(seen, ['a', 'b']);
  assert.equal(page.internals.callbacks.has(channel.id), false);
});

test('its JSON form names the callback', () => {
  const page = channelPage();
  const channel = page.run('new Channel()');
  assert.equal(JSON.stringify({ onEvent: channel }), JSON.stringify({ onEvent: '__CHANNEL__:' + channel.id }));
  assert.equal(channel.__ORBEL_TO_IPC_KEY__(), '__CHANNEL__:' + channel.id);
  const seen = [];
  page.window.seen = seen;
  page.run('(c) => { c.onmessage = (m) => window.seen.push(m); }')(channel);
  page.internals.runCallback(channel.id, { message: 1, index: 0 });
  assert.deepEqual(seen, [1]);
});

test('inline, raw and fetched messages from the native side arrive in order, then the end', async () => {
  const fetched = [];
  const page = channelPage({
    fetch: (url, init) => {
      const id = new Headers(init.headers).get('Orbel-Channel-Id');
      fetched.push([decodeURIComponent(url.slice('ipc://localhost/'.length)), id]);
      return okJson({ queued: Number(id) });
    },
  });
  const seen = [];
  const channel = newChannel(page, seen);
  const big = 'x'.repeat(9000);
  const native = nativeSide([
    {
      channel: channel.id,
      send: [{ json: { small: "it's" } }, { json: big }, { bytes: [1, 2, 255] }, { json: JSON.parse('{"__proto__": "last"}') }],
    },
  ]);
  assert.deepEqual(native.results, [{ ok: null }]);
  for (const script of native.scripts) page.run(script.source);
  await settle();
  await settle();
  assert.deepEqual(fetched, [['plugin:__ORBEL_CHANNEL__|fetch', '0']]);
  assert.equal(seen.length, 4);
  assert.deepEqual(seen[1], { queued: 0 });
  assert.ok(seen[2] instanceof page.run('ArrayBuffer'));
  assert.deepEqual([...new Uint8Array(seen[2])], [1, 2, 255]);
  assert.ok(Object.hasOwn(seen[3], '__proto__'));
  assert.equal(seen[3]['__proto__'], 'last');
  assert.equal(page.internals.callbacks.has(channel.id), false);
  assert.equal(page.errors.length, 0);
});

test('a failed fetch is written to the console', async () => {
  const page = channelPage({ fetch: () => new Response(JSON.stringify('data not found'), { headers: { 'Content-Type': 'application/json', 'Orbel-Response': 'error' } }) });
  const channel = newChannel(page, []);
  const native = nativeSide([{ channel: channel.id, send: [{ bytes: new Array(2000).fill(3) }] }]);
  for (const script of native.scripts) page.run(script.source);
  await settle();
  await settle();
  assert.deepEqual(page.errors, [['data not found']]);
});
