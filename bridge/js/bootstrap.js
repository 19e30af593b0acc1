// Marks the page as running inside the shell and creates the internals object on which
// the other bridge scripts hang their properties. An internals object that the page
// already has is kept.
(function () {
  Object.defineProperty(window, 'isOrbel', { value: true });
  if (!window.__ORBEL_INTERNALS__) {
    Object.defineProperty(window, '__ORBEL_INTERNALS__', { value: { plugins: {} } });
  }
})();
