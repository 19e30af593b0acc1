'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, okJson, settle } = require('./harness.js');

const bridgeHeaders = ['Content-Type', 'Orbel-Callback', 'Orbel-Error', 'Orbel-Invoke-Key'];

// The request's headers as fetch reads them (a Headers object or a plain record).
function header(init, name) {
  return new Headers(init.headers).get(name);
}

test('invoke posts the command over the ipc scheme and resolves with the answer', async () => {
  const page = createPage({ fetch: () => okJson({ answer: 42 }) });
  const result = await page.internals.invoke('plugin:clipboard-manager|read_text');

  assert.deepEqual(JSON.parse(JSON.stringify(result)), { answer: 42 });
  assert.equal(page.fetches.length, 1);
  const { url, init } = page.fetches[0];
  assert.equal(url, 'ipc://localhost/plugin%3Aclipboard-manager%7Cread_text');
  assert.equal(init.method, 'POST');
  assert.equal(init.body, '{}', 'no payload is sent as an empty JSON object');
  assert.equal(header(init, 'Content-Type'), 'application/json');
  assert.equal(header(init, 'Orbel-Invoke-Key'), page.invokeKey);
  const callback = Number(header(init, 'Orbel-Callback'));
  const error = Number(header(init, 'Orbel-Error'));
  assert.ok(Number.isInteger(callback) && Number.isInteger(error) && callback !== error);
  assert.equal(page.internals.callbacks.size, 0, 'both callbacks are gone once the call settled');
  assert.equal(page.posted.length, 0);
});

test('command names are percent-encoded in the URL path', async () => {
  const page = createPage();
  for (const [cmd, path] of [
    ['plugin:window|start_dragging', 'plugin%3Awindow%7Cstart_dragging'],
    ['plugin:a|b c/d?e#f&g', 'plugin%3Aa%7Cb%20c%2Fd%3Fe%23f%26g'],
    ['grüß', 'gr%C3%BC%C3%9F'],
  ]) {
    await page.internals.invoke(cmd);
    assert.equal(page.fetches.at(-1).url, 'ipc://localhost/' + path);
  }
});

test('binary payloads and arrays travel as octet-stream, untouched', async () => {
  const page = createPage();
  const payloads = page.run('[[1, 2, 3], new Uint8Array([4, 5]), new Uint8Array([6, 7]).buffer, new DataView(new ArrayBuffer(2))]');
  for (const payload of payloads) {
    await page.internals.invoke('plugin:image|new', payload);
    const { init } = page.fetches.at(-1);
    assert.equal(header(init, 'Content-Type'), 'application/octet-stream');
    assert.equal(init.body, payload, 'the body is the value itself');
  }
});

test('the JSON replacer flattens Map, Uint8Array, ArrayBuffer and objects with their own wire form', async () => {
  const page = createPage();
  const payload = page.run(`({
    map: new Map([['a', 1], ['b', new Map([['c', true]])]]),
    bytes: new Uint8Array([1, 2, 255]),
    buffer: new Uint8Array([9, 8]).buffer,
    channel: { __ORBEL_TO_IPC_KEY__() { return '__CHANNEL__:7'; }, secret: 'not sent' },
    viaPrototype: Object.create({ __ORBEL_TO_IPC_KEY__() { return 'from prototype'; } }),
    withToJSON: { toJSON() { return 'json form'; } },
    list: [new Uint8Array([3]), null, 'x'],
    plain: { n: 1.5, s: 'it\\'s', nested: { deep: [] } },
  })`);
  await page.internals.invoke('plugin:x|y', payload);
  const { init } = page.fetches[0];
  assert.equal(header(init, 'Content-Type'), 'application/json');
  assert.deepEqual(JSON.parse(init.body), {
    map: { a: 1, b: { c: true } },
    bytes: [1, 2, 255],
    buffer: [9, 8],
    channel: '__CHANNEL__:7',
    viaPrototype: 'from prototype',
    withToJSON: 'json form',
    list: [[3], null, 'x'],
    plain: { n: 1.5, s: "it's", nested: { deep: [] } },
  });
});

test('the bridge headers override same-named caller headers; other headers pass through', async () => {
  const page = createPage();
  const cases = [
    page.run(`({ 'content-type': 'text/plain', 'Orbel-Callback': '1', 'ORBEL-ERROR': '2', 'orbel-invoke-key': 'forged', 'X-Extra': 'kept' })`),
    page.run(`new Headers({ 'Orbel-Invoke-Key': 'forged', 'X-Extra': 'kept' })`),
  ];
  for (const headers of cases) {
    await page.internals.invoke('plugin:x|y', { a: 1 }, { headers });
    const { init } = page.fetches.at(-1);
    assert.equal(header(init, 'Content-Type'), 'application/json');
    assert.equal(header(init, 'Orbel-Invoke-Key'), page.invokeKey);
    assert.match(header(init, 'Orbel-Callback'), /^\d+$/);
    assert.notEqual(header(init, 'Orbel-Callback'), '1');
    assert.notEqual(header(init, 'Orbel-Error'), '2');
    assert.equal(header(init, 'X-Extra'), 'kept');
    for (const name of bridgeHeaders) assert.doesNotMatch(header(init, name), /,/, `${name} holds one value`);
  }
});

test('answers are routed by Orbel-Response and read by content type', async () => {
  const cases = [
    { headers: { 'Orbel-Response': 'ok', 'Content-Type': 'application/json' }, body: '[1,"a"]', ok: true, value: [1, 'a'] },
    { headers: { 'Orbel-Response': 'ok', 'Content-Type': 'application/json, application/json' }, body: '{"a":1}', ok: true, value: { a: 1 } },
    { headers: { 'Orbel-Response': 'ok', 'Content-Type': 'text/plain' }, body: 'plain text', ok: true, value: 'plain text' },
    { headers: { 'Orbel-Response': 'ok', 'Content-Type': 'application/octet-stream' }, body: new Uint8Array([1, 2]), ok: true, bytes: [1, 2] },
    { headers: { 'Orbel-Response': 'ok' }, body: new Uint8Array([3]), ok: true, bytes: [3] },
    { headers: { 'Orbel-Response': 'error', 'Content-Type': 'application/json' }, body: '"Command x not found"', ok: false, value: 'Command x not found' },
    { headers: { 'Content-Type': 'text/plain' }, body: 'missing Orbel-Invoke-Key header', ok: false, value: 'missing Orbel-Invoke-Key header' },
  ];
  for (const c of cases) {
    const page = createPage({ fetch: () => new Response(c.body, { headers: c.headers }) });
    let outcome;
    await page.internals.invoke('plugin:x|y').then(
      (value) => (outcome = { ok: true, value }),
      (value) => (outcome = { ok: false, value }),
    );
    const name = JSON.stringify(c.headers);
    assert.equal(outcome.ok, c.ok, name);
    if (c.bytes) {
      assert.equal(Object.prototype.toString.call(outcome.value), '[object ArrayBuffer]', name);
      assert.deepEqual([...new Uint8Array(outcome.value)], c.bytes, name);
    } else {
      assert.deepEqual(JSON.parse(JSON.stringify(outcome.value)), c.value, name);
    }
    assert.equal(page.posted.length, 0, 'a readable answer never switches transports');
    assert.equal(page.internals.callbacks.size, 0);
  }
});

function assertSwitchedToMessageChannel(page, cmd, payload) {
  assert.equal(page.warnings.length, 1);
  assert.equal(page.warnings[0][0], 'IPC custom protocol failed, Orbel will now use the postMessage interface instead');
  assert.equal(page.posted.length, 1);
  const message = JSON.parse(page.posted[0]);
  const { init } = page.fetches[0];
  assert.deepEqual(message, {
    cmd,
    callback: Number(header(init, 'Orbel-Callback')),
    error: Number(header(init, 'Orbel-Error')),
    options: { customProtocolIpcBlocked: true },
    payload,
    __ORBEL_INVOKE_KEY__: page.invokeKey,
  });
  return message;
}

test('a failed fetch switches the page to the message channel and resends the command', async () => {
  const page = createPage({
    fetch: () => {
      throw new TypeError('Load failed');
    },
  });
  const pending = page.internals.invoke('plugin:app|version', { a: [1] });
  await settle();
  const message = assertSwitchedToMessageChannel(page, 'plugin:app|version', { a: [1] });
  assert.equal(page.warnings[0][1].message, 'Load failed');

  // The native side answers by evaluating a runCallback script.
  page.run(`window.__ORBEL_INTERNALS__.runCallback(${message.callback}, "0.1.1")`);
  assert.equal(await pending, '0.1.1');

  // The page stays on the message channel.
  const next = page.internals.invoke('plugin:app|name', undefined, { headers: page.run(`new Headers({ 'X-A': 'b' })`) });
  assert.equal(page.fetches.length, 1);
  const second = JSON.parse(page.posted[1]);
  assert.deepEqual(second.options, { headers: { 'x-a': 'b' }, customProtocolIpcBlocked: true });
  assert.deepEqual(second.payload, {});
  page.run(`window.__ORBEL_INTERNALS__.runCallback(${second.error}, "not allowed")`);
  await assert.rejects(next, (e) => e === 'not allowed');
});

test('a JSON answer that does not parse makes the page send the command a second time', async () => {
  const page = createPage({
    fetch: () => new Response('{not json', { headers: { 'Orbel-Response': 'ok', 'Content-Type': 'application/json' } }),
  });
  page.internals.invoke('plugin:window|title', page.run('new Map([["k", "v"]])'));
  await settle();
  assert.equal(page.fetches.length, 1);
  assertSwitchedToMessageChannel(page, 'plugin:window|title', { k: 'v' });
});

test('a message the channel refuses fails its own call with the refusal; the next call goes out', async () => {
  // A webview layer whose postMessage gives back why it did not carry a message.
  const page = createPage({
    fetch: () => {
      throw new TypeError('Load failed');
    },
    beforeScripts: `window.__sent = [];
      window.ipc = Object.freeze({
        postMessage(text) {
          if (text.length > 4096) return 'message exceeds the limit of 4096 bytes';
          window.__sent.push(text);
        },
      });`,
  });
  const outcomes = [];
  const large = page.internals.invoke('plugin:event|emit', { payload: 'x'.repeat(5000) });
  large.then((value) => outcomes.push({ ok: true, value }), (error) => outcomes.push({ ok: false, error }));
  await settle();
  await settle();
  assert.deepEqual(outcomes, [{ ok: false, error: 'message exceeds the limit of 4096 bytes' }]);
  assert.equal(page.internals.callbacks.size, 0, 'both callbacks of the refused call are gone');

  const next = page.internals.invoke('plugin:app|version');
  await settle();
  const sent = page.run('window.__sent');
  assert.equal(sent.length, 1);
  page.run(`window.__ORBEL_INTERNALS__.runCallback(${JSON.parse(sent[0]).callback}, "0.1.1")`);
  assert.equal(await next, '0.1.1');
});

test('runCallback with an unknown id only warns', () => {
  const page = createPage();
  page.internals.runCallback(4242, { late: true });
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0][0], /^\[ORBEL\] Couldn't find callback id 4242\. /);
  assert.match(page.warnings[0][0], /reloaded/);
});

test('transformCallback: one-shot callbacks unregister themselves, persistent ones stay', () => {
  const page = createPage();
  const seen = [];
  const once = page.internals.transformCallback((d) => seen.push(['once', d]), true);
  const many = page.internals.transformCallback((d) => seen.push(['many', d]), false);
  const none = page.internals.transformCallback(undefined, true);
  for (const id of [once, many, many, none]) page.internals.runCallback(id, id);
  page.internals.runCallback(once, 'again');
  assert.deepEqual(seen, [['once', once], ['many', many], ['many', many]]);
  assert.equal(page.warnings.length, 1, 'the second call on the one-shot id finds nothing');
  assert.deepEqual([...page.internals.callbacks.keys()], [many]);
  page.internals.unregisterCallback(many);
  assert.equal(page.internals.callbacks.size, 0);
});

test('a page-defined __ORBEL_INTERNALS__ is kept and extended', () => {
  const page = createPage({ beforeScripts: 'window.__ORBEL_INTERNALS__ = { plugins: {}, mine: 1 }; window.kept = window.__ORBEL_INTERNALS__;' });
  assert.equal(page.internals, page.run('window.kept'));
  assert.equal(page.internals.mine, 1);
  assert.equal(typeof page.internals.invoke, 'function');
  assert.equal(page.internals.plugins.path.sep, '/');
});

test('the bridge globals are read-only and hide the invoke key', () => {
  const page = createPage();
  const facts = page.run(`(() => {
    'use strict';
    const internals = window.__ORBEL_INTERNALS__;
    const invoke = internals.invoke;
    const ipc = window.ipc;
    const attempts = [
      () => { window.__ORBEL_INTERNALS__ = {}; },
      () => { delete window.__ORBEL_INTERNALS__; },
      () => { window.isOrbel = false; },
      () => { internals.invoke = null; },
      () => { delete internals.invoke; },
      () => { internals.__ORBEL_PATTERN__.pattern = 'isolation'; },
      () => { window.ipc = null; },
      () => { window.ipc.postMessage = null; },
    ];
    for (const attempt of attempts) { try { attempt(); } catch (e) { if (!(e instanceof TypeError)) throw e; } }
    return {
      unchanged: window.__ORBEL_INTERNALS__ === internals && internals.invoke === invoke && window.ipc === ipc &&
        typeof ipc.postMessage === 'function',
      isOrbel: window.isOrbel,
      enumerable: Object.keys(window.__ORBEL_INTERNALS__),
      pattern: window.__ORBEL_INTERNALS__.__ORBEL_PATTERN__.pattern,
      ipcFrozen: Object.isFrozen(window.__ORBEL_INTERNALS__.ipc),
      metadata: JSON.stringify(window.__ORBEL_INTERNALS__.metadata),
      functionsText: Object.getOwnPropertyNames(window.__ORBEL_INTERNALS__)
        .map((name) => String(window.__ORBEL_INTERNALS__[name])).join('\\n'),
      globalsText: Object.getOwnPropertyNames(window).map((name) => { try { return JSON.stringify(window[name]); } catch (e) { return ''; } }).join(''),
    };
  })()`);
  assert.equal(facts.unchanged, true);
  assert.equal(facts.isOrbel, true);
  assert.deepEqual([...facts.enumerable], ['plugins']);
  assert.equal(facts.pattern, 'brownfield');
  assert.equal(facts.ipcFrozen, true);
  assert.equal(facts.metadata, '{"currentWindow":{"label":"main"},"currentWebview":{"label":"main"}}');
  assert.ok(!facts.functionsText.includes(page.invokeKey));
  assert.ok(!(facts.globalsText || '').includes(page.invokeKey));
  assert.ok(page.scripts.every((script) => script.mainFrameOnly));
});

test('convertFileSrc builds localhost URLs of the given scheme', () => {
  const page = createPage();
  assert.equal(page.internals.convertFileSrc('/tmp/a b#.png'), 'asset://localhost/%2Ftmp%2Fa%20b%23.png');
  assert.equal(page.internals.convertFileSrc('plugin:x|y', 'ipc'), 'ipc://localhost/plugin%3Ax%7Cy');
});
