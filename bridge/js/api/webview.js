// webview: the webviews inside the windows, addressed by their labels.
const webviewModule = (function () {
  const { invoke } = coreModule;
  const { PhysicalPosition, PhysicalSize } = dpiModule;
  const { Window, getCurrentWindow } = windowModule;

  function getCurrentWebview() {
    return new Webview(getCurrentWindow(), window.__ORBEL_INTERNALS__.metadata.currentWebview.label, { skip: true });
  }

  // The native side names the window of each webview `window_label`.
  async function getAllWebviews() {
    const webviews = await invoke('plugin:webview|get_all_webviews');
    return webviews.map((w) => {
      const windowLabel = w.windowLabel ?? w.window_label;
      return new Webview(new Window(windowLabel, { skip: true }), w.label, { skip: true });
    });
  }

  class Webview {
    constructor(window, label, options = {}) {
      this.window = window;
      this.label = label;
      this.listeners = Object.create(null);
      const opts = options || {};
      if (!opts.skip) {
        announceCreation(
          this,
          invoke('plugin:webview|create_webview', { windowLabel: labelOf(window), options: { ...opts, label } }),
        );
      }
    }

    static async getByLabel(label) {
      return (await getAllWebviews()).find((w) => w.label === label) || null;
    }

    static getCurrent() {
      return getCurrentWebview();
    }

    static async getAll() {
      return getAllWebviews();
    }

    async listen(event, handler) {
      return listenAt(this, 'Webview', event, handler, false);
    }

    async once(event, handler) {
      return listenAt(this, 'Webview', event, handler, true);
    }

    async emit(event, payload) {
      return emitFrom(this, event, payload);
    }

    async emitTo(target, event, payload) {
      return emitToFrom(this, target, event, payload);
    }

    async position() {
      return new PhysicalPosition(await invoke('plugin:webview|webview_position', { label: this.label }));
    }

    async size() {
      return new PhysicalSize(await invoke('plugin:webview|webview_size', { label: this.label }));
    }

    async close() {
      return invoke('plugin:webview|webview_close', { label: this.label });
    }

    async setSize(size) {
      return invoke('plugin:webview|set_webview_size', { label: this.label, value: sizeArgument(size) });
    }

    async setPosition(position) {
      return invoke('plugin:webview|set_webview_position', { label: this.label, value: positionArgument(position) });
    }

    async setFocus() {
      return invoke('plugin:webview|set_webview_focus', { label: this.label });
    }

    async setAutoResize(autoResize) {
      return invoke('plugin:webview|set_webview_auto_resize', { label: this.label, value: autoResize });
    }

    async hide() {
      return invoke('plugin:webview|webview_hide', { label: this.label });
    }

    async show() {
      return invoke('plugin:webview|webview_show', { label: this.label });
    }

    async setZoom(scaleFactor) {
      return invoke('plugin:webview|set_webview_zoom', { label: this.label, value: scaleFactor });
    }

    async reparent(window) {
      return invoke('plugin:webview|reparent', { label: this.label, window: labelOf(window) });
    }

    async clearAllBrowsingData() {
      return invoke('plugin:webview|clear_all_browsing_data');
    }

    async setBackgroundColor(color) {
      return invoke('plugin:webview|set_webview_background_color', { color });
    }

    async onDragDropEvent(handler) {
      return listenToDragDrop(this, handler);
    }
  }

  return Object.freeze({ Webview, getCurrentWebview, getAllWebviews });
})();
