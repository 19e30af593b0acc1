// The event command set's page script: the page removes a listener's handler here before
// it asks the native side to unlisten.
Object.defineProperty(window, '__ORBEL_EVENT_PLUGIN_INTERNALS__', {
  value: Object.freeze({
    unregisterListener: __RAW_unregister_listener_function__,
  }),
});
