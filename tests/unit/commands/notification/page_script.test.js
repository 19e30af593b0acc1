'use strict';
// The notification page script in a small window stand-in whose invoke records each call
// and answers with what the test asks.
const test = require('node:test');
const assert = require('node:assert');
const vm = require('node:vm');
const { execFileSync } = require('node:child_process');

const script = execFileSync(process.env.KORVANDEL_NOTIFICATION_PAGE_SCRIPT_DUMP, { encoding: 'utf8' });

// answers: command name -> value the invoke resolves with (a function may throw to reject).
function load(answers = {}) {
  const calls = [];
  const window = {
    __ORBEL_INTERNALS__: {
      invoke(cmd, args) {
        calls.push({ cmd, args });
        const answer = answers[cmd];
        return new Promise((resolve, reject) => {
          try {
            resolve(typeof answer === 'function' ? answer(args) : answer === undefined ? null : answer);
          } catch (e) {
            reject(e);
          }
        });
      },
    },
  };
  window.window = window;
  const context = vm.createContext(window);
  // The shell wraps every set's script the same way.
  vm.runInContext('(function () { ' + script + ' })();', context);
  return { window, calls };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('the load-time check turns default into the answer', async () => {
  for (const [answer, expected] of [[true, 'granted'], [false, 'denied'], [null, 'default']]) {
    const { window, calls } = load({ 'plugin:notification|is_permission_granted': answer });
    assert.strictEqual(window.Notification.permission, 'default');
    assert.deepStrictEqual(calls.map((c) => c.cmd), ['plugin:notification|is_permission_granted']);
    await settle();
    assert.strictEqual(window.Notification.permission, expected);
  }
});

test('Notification, with or without new, freezes the caller options and invokes notify', async () => {
  const { window, calls } = load({ 'plugin:notification|is_permission_granted': true });
  const options = { body: 'there' };
  const made = new window.Notification('Hi', options);
  assert.deepStrictEqual(options, { body: 'there', title: 'Hi' });
  assert.ok(Object.isFrozen(options));
  assert.deepStrictEqual(Object.keys(made), []);
  window.Notification('Bare');
  const notifies = calls.filter((c) => c.cmd === 'plugin:notification|notify');
  assert.strictEqual(notifies.length, 2);
  assert.strictEqual(notifies[0].args.options, options);
  assert.strictEqual(JSON.stringify(notifies[1].args), '{"options":{"title":"Bare"}}');
  assert.ok(Object.isFrozen(notifies[1].args.options));
});

test('a failed notify is not reported to the caller', async () => {
  const { window } = load({
    'plugin:notification|notify': () => {
      throw 'Command notify not found';
    },
  });
  let unhandled = null;
  const listener = (reason) => (unhandled = reason);
  process.on('unhandledRejection', listener);
  window.Notification('x');
  await settle();
  await settle();
  process.off('unhandledRejection', listener);
  assert.strictEqual(unhandled, null);
});

test('requestPermission resolves the answer and stores prompt forms as default', async () => {
  const table = [
    ['granted', 'granted'],
    ['denied', 'denied'],
    ['prompt', 'default'],
    ['prompt-with-rationale', 'default'],
  ];
  for (const [answer, stored] of table) {
    const { window } = load({
      'plugin:notification|is_permission_granted': true,
      'plugin:notification|request_permission': answer,
    });
    await settle();
    assert.strictEqual(await window.Notification.requestPermission(), answer);
    assert.strictEqual(window.Notification.permission, stored);
  }
});

test('permission is enumerable and read-only for the page', async () => {
  const { window } = load({ 'plugin:notification|is_permission_granted': true });
  await settle();
  assert.ok(Object.keys(window.Notification).includes('permission'));
  assert.throws(() => {
    window.Notification.permission = 'denied';
  }, { message: 'Readonly property' });
  assert.strictEqual(window.Notification.permission, 'granted');
});
