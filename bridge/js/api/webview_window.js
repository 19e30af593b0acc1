// webviewWindow: a window together with its one webview of the same label. It has the
// window's methods, and the webview's where the window has none of that name.
const webviewWindowModule = (function () {
  const { invoke } = coreModule;
  const { Window } = windowModule;
  const { Webview } = webviewModule;

  function getCurrentWebviewWindow() {
    return new WebviewWindow(window.__ORBEL_INTERNALS__.metadata.currentWebview.label, { skip: true });
  }

  async function getAllWebviewWindows() {
    const labels = await invoke('plugin:window|get_all_windows');
    return labels.map((label) => new WebviewWindow(label, { skip: true }));
  }

  class WebviewWindow {
    constructor(label, options = {}) {
      initWindowObject(this, label, options, 'plugin:webview|create_webview_window');
    }

    static async getByLabel(label) {
      return (await getAllWebviewWindows()).find((w) => w.label === label) || null;
    }

    static getCurrent() {
      return getCurrentWebviewWindow();
    }

    static async getAll() {
      return getAllWebviewWindows();
    }

    async listen(event, handler) {
      return listenAt(this, 'WebviewWindow', event, handler, false);
    }

    async once(event, handler) {
      return listenAt(this, 'WebviewWindow', event, handler, true);
    }

    async setBackgroundColor(color) {
      await invoke('plugin:window|set_background_color', { color });
      return invoke('plugin:webview|set_webview_background_color', { color });
    }
  }

  for (const Source of [Window, Webview]) {
    for (const name of Object.getOwnPropertyNames(Source.prototype)) {
      if (!(name in WebviewWindow.prototype)) {
        Object.defineProperty(WebviewWindow.prototype, name, Object.getOwnPropertyDescriptor(Source.prototype, name));
      }
    }
  }

  return Object.freeze({ WebviewWindow, getCurrentWebviewWindow, getAllWebviewWindows });
})();
