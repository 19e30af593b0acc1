// Publishes the bridge pattern, deep-frozen, on the internals object.
(function () {
  function deepFreeze(object) {
    for (const name of Object.getOwnPropertyNames(object)) {
      const value = object[name];
      if (value && typeof value === 'object') {
        deepFreeze(value);
      }
    }
    return Object.freeze(object);
  }

  Object.defineProperty(window.__ORBEL_INTERNALS__, '__ORBEL_PATTERN__', {
    value: deepFreeze(__TEMPLATE_pattern__),
  });
})();
