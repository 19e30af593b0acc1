// Defines the internals object's ipc function. With the plain ("brownfield") pattern the
// message goes straight to the transport; no isolation frame sits in between.
(function () {
  const isolationOrigin = __TEMPLATE_isolation_origin__;
  const pattern = window.__ORBEL_INTERNALS__.__ORBEL_PATTERN__.pattern;
  if (pattern !== 'brownfield') {
    console.error('[ORBEL] unsupported bridge pattern ' + pattern + ' (isolation origin "' + isolationOrigin + '")');
    return;
  }
  Object.defineProperty(window.__ORBEL_INTERNALS__, 'ipc', {
    value: Object.freeze(function ipc(message) {
      window.__ORBEL_INTERNALS__.postMessage(message);
    }),
  });
})();
