// event: listening to and emitting events through the event command set.
const eventModule = (function () {
  const { invoke, transformCallback } = coreModule;

  const OrbelEvent = Object.freeze({
    WINDOW_RESIZED: 'orbel://resize',
    WINDOW_MOVED: 'orbel://move',
    WINDOW_CLOSE_REQUESTED: 'orbel://close-requested',
    WINDOW_DESTROYED: 'orbel://destroyed',
    WINDOW_FOCUS: 'orbel://focus',
    WINDOW_BLUR: 'orbel://blur',
    WINDOW_SCALE_FACTOR_CHANGED: 'orbel://scale-change',
    WINDOW_THEME_CHANGED: 'orbel://theme-changed',
    WINDOW_CREATED: 'orbel://window-created',
    WINDOW_SUSPENDED: 'orbel://suspended',
    WINDOW_RESUMED: 'orbel://resumed',
    WEBVIEW_CREATED: 'orbel://webview-created',
    DRAG_ENTER: 'orbel://drag-enter',
    DRAG_OVER: 'orbel://drag-over',
    DRAG_DROP: 'orbel://drag-drop',
    DRAG_LEAVE: 'orbel://drag-leave',
  });

  // A listener's target: an object as it is, a string names any window or webview of that
  // label, nothing means every target.
  function listenTarget(target) {
    if (typeof target === 'string') return { kind: 'AnyLabel', label: target };
    return target || { kind: 'Any' };
  }

  async function unlisten(event, eventId) {
    window.__ORBEL_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId);
    return invoke('plugin:event|unlisten', { event, eventId });
  }

  async function listen(event, handler, options) {
    const eventId = await invoke('plugin:event|listen', {
      event,
      target: listenTarget(options && options.target),
      handler: transformCallback(handler),
    });
    return () => unlisten(event, eventId);
  }

  async function once(event, handler, options) {
    return listen(
      event,
      (eventData) => {
        void unlisten(event, eventData.id);
        handler(eventData);
      },
      options,
    );
  }

  async function emit(event, payload) {
    return invoke('plugin:event|emit', { event, payload });
  }

  async function emitTo(target, event, payload) {
    const to = typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target;
    return invoke('plugin:event|emit_to', { target: to, event, payload });
  }

  return Object.freeze({ listen, once, emit, emitTo, OrbelEvent });
})();
