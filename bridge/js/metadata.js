// The labels of the window and the webview that this page lives in.
(function () {
  Object.defineProperty(window.__ORBEL_INTERNALS__, 'metadata', {
    value: {
      currentWindow: { label: __RAW_window_label__ },
      currentWebview: { label: __RAW_webview_label__ },
    },
  });
})();
