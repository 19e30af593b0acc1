// mocks: stand-ins for the bridge, for a web app's tests that run without the shell (in
// Node or a plain browser). They replace members of the internals objects and invoke
// nothing; clearMocks removes them again.
const mocksModule = (function () {
  const mockedMembers = ['invoke', 'transformCallback', 'unregisterCallback', 'runCallback', 'callbacks'];

  function internals() {
    window.__ORBEL_INTERNALS__ ??= {};
    return window.__ORBEL_INTERNALS__;
  }

  function eventInternals() {
    window.__ORBEL_EVENT_PLUGIN_INTERNALS__ ??= {};
    return window.__ORBEL_EVENT_PLUGIN_INTERNALS__;
  }

  function randomId() {
    if (globalThis.crypto && globalThis.crypto.getRandomValues) {
      return globalThis.crypto.getRandomValues(new Uint32Array(1))[0];
    }
    return Math.floor(Math.random() * 0x100000000);
  }

  // Routes every invoke to `handler(cmd, args, options)`, which answers with a value or a
  // promise (a thrown error or a rejection rejects the call). With
  // options.shouldMockEvents, listen, emit and unlisten of the event command set are
  // served in the page: an emit reaches this page's listeners.
  function mockIPC(handler, options) {
    const target = internals();
    const callbacks = new Map();

    function transformCallback(callback, once = false) {
      const id = randomId();
      callbacks.set(id, (data) => {
        if (once) callbacks.delete(id);
        return callback && callback(data);
      });
      return id;
    }

    function unregisterCallback(id) {
      callbacks.delete(id);
    }

    function runCallback(id, data) {
      const callback = callbacks.get(id);
      if (callback) {
        callback(data);
      } else {
        console.warn("[ORBEL] Couldn't find callback id " + id + '.');
      }
    }

    // Event listeners served in the page: event name -> handler ids; the handler id is
    // the event id.
    const listeners = new Map();
    const events = {
      'plugin:event|listen'(args) {
        if (!listeners.has(args.event)) listeners.set(args.event, []);
        listeners.get(args.event).push(args.handler);
        return args.handler;
      },
      'plugin:event|emit'(args) {
        for (const id of [...(listeners.get(args.event) || [])]) {
          runCallback(id, { event: args.event, id, payload: args.payload });
        }
        return null;
      },
      'plugin:event|unlisten'(args) {
        const ids = listeners.get(args.event);
        if (ids && ids.includes(args.eventId)) ids.splice(ids.indexOf(args.eventId), 1);
        return null;
      },
    };
    const mockEvents = !!(options && options.shouldMockEvents);

    target.invoke = async function (cmd, args = {}, invokeOptions) {
      if (mockEvents && Object.hasOwn(events, cmd)) return events[cmd](args);
      return handler(cmd, args, invokeOptions);
    };
    target.transformCallback = transformCallback;
    target.unregisterCallback = unregisterCallback;
    target.runCallback = runCallback;
    target.callbacks = callbacks;
    eventInternals().unregisterListener = function (event, id) {
      unregisterCallback(id);
    };
  }

  // Makes `current` the label of this page's window and webview.
  function mockWindows(current) {
    internals().metadata = {
      currentWindow: { label: current },
      currentWebview: { windowLabel: current, label: current },
    };
  }

  // convertFileSrc as the bridge has it on the system `osName`.
  function mockConvertFileSrc(osName) {
    internals().convertFileSrc = function (filePath, protocol = 'asset') {
      const path = encodeURIComponent(filePath);
      return osName === 'windows' || osName === 'android'
        ? 'http://' + protocol + '.localhost/' + path
        : protocol + '://localhost/' + path;
    };
  }

  function clearMocks() {
    const target = window.__ORBEL_INTERNALS__;
    if (target) {
      for (const name of [...mockedMembers, 'convertFileSrc', 'metadata']) delete target[name];
    }
    if (window.__ORBEL_EVENT_PLUGIN_INTERNALS__) {
      delete window.__ORBEL_EVENT_PLUGIN_INTERNALS__.unregisterListener;
    }
  }

  return Object.freeze({ mockIPC, mockWindows, mockConvertFileSrc, clearMocks });
})();
