// Page zoom with the keyboard (Command or Control with -, = or +, 0) and with Control and
// the mouse wheel.
(function () {
  const osName = __TEMPLATE_os_name__;
  const minimum = 0.2;
  const maximum = 10;
  let level = 1;

  function setLevel(next) {
    level = Math.min(Math.max(next, minimum), maximum);
    window.__ORBEL_INTERNALS__.invoke('plugin:webview|set_webview_zoom', { value: level });
  }

  window.addEventListener('keydown', function (event) {
    if (!(osName === 'macos' ? event.metaKey : event.ctrlKey)) return;
    if (event.key === '-') {
      setLevel(level - 0.2);
    } else if (event.key === '=' || event.key === '+') {
      setLevel(level + 0.2);
    } else if (event.key === '0') {
      setLevel(1);
    }
  });

  window.addEventListener(
    'mousewheel',
    function (event) {
      if (!event.ctrlKey) return;
      event.preventDefault();
      setLevel(event.deltaY < 0 ? level + 0.2 : level - 0.2);
    },
    { passive: false },
  );
})();
