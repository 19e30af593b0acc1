// The callback registry and the page's entry point for native commands.
(function () {
  const osName = __TEMPLATE_os_name__;
  const protocolScheme = __TEMPLATE_protocol_scheme__;
  const internals = window.__ORBEL_INTERNALS__;
  const callbacks = new Map();

  function define(name, value) {
    Object.defineProperty(internals, name, { value: value });
  }

  // Callback ids are random; they are drawn from the engine in batches, not one per call.
  const randomIds = new Uint32Array(256);
  let nextRandomId = randomIds.length;

  function newCallbackId() {
    if (nextRandomId === randomIds.length) {
      window.crypto.getRandomValues(randomIds);
      nextRandomId = 0;
    }
    return randomIds[nextRandomId++];
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath);
    return osName === 'windows' || osName === 'android'
      ? protocolScheme + '://' + protocol + '.localhost/' + path
      : protocol + '://localhost/' + path;
  }

  function transformCallback(callback, once) {
    const id = newCallbackId();
    callbacks.set(id, function (data) {
      if (once) {
        unregisterCallback(id);
      }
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
      console.warn(
        "[ORBEL] Couldn't find callback id " +
          id +
          '. This can happen when the app is reloaded while the native side is still running an asynchronous operation.',
      );
    }
  }

  // Calls made before the ipc function exists wait here and are sent in order once it does.
  const pending = [];
  let polling = false;

  function flushWhenReady() {
    if (internals.ipc) {
      polling = false;
      for (const message of pending.splice(0)) {
        internals.ipc(message);
      }
      return;
    }
    setTimeout(flushWhenReady, 50);
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise(function (resolve, reject) {
      const callback = transformCallback(function (result) {
        resolve(result);
        unregisterCallback(error);
      }, true);
      const error = transformCallback(function (failure) {
        reject(failure);
        unregisterCallback(callback);
      }, true);
      const message = { cmd: cmd, callback: callback, error: error, payload: payload, options: options };
      if (internals.ipc) {
        internals.ipc(message);
      } else {
        pending.push(message);
        if (!polling) {
          polling = true;
          setTimeout(flushWhenReady, 50);
        }
      }
    });
  }

  define('convertFileSrc', convertFileSrc);
  define('transformCallback', transformCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('callbacks', callbacks);
  define('invoke', invoke);
})();
