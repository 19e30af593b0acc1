// The link-click hook in node with a small window stand-in: which clicks go to the opener.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const source = fs.readFileSync(path.join(__dirname, '../../../../commands/opener/link_click_hook.js'), 'utf8');

function page() {
  const listeners = [];
  const invoked = [];
  const window = {
    addEventListener(type, listener, options) {
      listeners.push({ type, listener, capture: options === true || (options && options.capture) });
    },
    __ORBEL_INTERNALS__: {
      invoke(command, args) {
        invoked.push(JSON.parse(JSON.stringify({ command, args })));  // out of the page's realm
        return Promise.reject(new Error('refused'));  // a refusal is swallowed
      },
    },
  };
  vm.runInNewContext('(function () { ' + source + '\n})();', { window, URL });
  return { listeners, invoked };
}

function click(p, path, init = {}) {
  const event = {
    defaultPrevented: false,
    button: 0,
    metaKey: false,
    altKey: false,
    ctrlKey: false,
    shiftKey: false,
    ...init,
    composedPath: () => path,
    preventDefault() {
      this.defaultPrevented = true;
    },
  };
  for (const l of p.listeners) if (l.type === 'click') l.listener(event);
  return event;
}

const link = (href, target = '') => ({ nodeName: 'a', href, target });
const span = { nodeName: 'SPAN' };

test('one bubbling click listener', () => {
  const p = page();
  assert.deepStrictEqual(p.listeners.map((l) => [l.type, Boolean(l.capture)]), [['click', false]]);
});

test('clicks that reach the opener, and clicks that are left alone', () => {
  const blank = link('https://example.com/a/b?q=1', '_blank');
  const cases = [
    // [name, path, event init, expected url or null]
    ['target _blank, from a child', [span, blank], {}, 'https://example.com/a/b?q=1'],
    ['plain click without target', [link('https://example.com/')], {}, null],
    ['shift click without target', [link('http://example.com/x')], { shiftKey: true }, 'http://example.com/x'],
    ['control click without target', [link('mailto:a@example.com')], { ctrlKey: true }, 'mailto:a@example.com'],
    ['meta click on _blank', [blank], { metaKey: true }, null],
    ['alt click on _blank', [blank], { altKey: true }, null],
    ['middle button', [blank], { button: 1 }, null],
    ['already prevented', [blank], { defaultPrevented: true }, null],
    ['no link on the path', [span], {}, null],
    ['link without href', [link('', '_blank')], {}, null],
    ['javascript: link', [link('javascript:void(0)', '_blank')], {}, null],
    ['file: link', [link('file:///etc/passwd', '_blank')], {}, null],
    ['tel: link', [link('tel:+4930123', '_blank')], {}, 'tel:+4930123'],
    ['first link wins', [link('ftp://x/', '_blank'), blank], {}, null],
  ];
  for (const [name, nodes, init, expected] of cases) {
    const p = page();
    const event = click(p, nodes, init);
    if (expected === null) {
      assert.deepStrictEqual(p.invoked, [], name);
      assert.strictEqual(event.defaultPrevented, Boolean(init.defaultPrevented), name);
    } else {
      assert.deepStrictEqual(p.invoked, [{ command: 'plugin:opener|open_url', args: { url: expected } }], name);
      assert.strictEqual(event.defaultPrevented, true, name);
    }
  }
});

test('the URL travels in its serialised form', () => {
  const p = page();
  click(p, [link('HTTPS://Example.COM', '_blank')]);
  assert.deepStrictEqual(p.invoked[0].args, { url: 'https://example.com/' });
});
