// The message channel: window.ipc.postMessage(text) hands one string to the native
// message handler "ipc". A webview layer that defines window.ipc on its own (in every
// frame) keeps its definition.
(function () {
  if (window.ipc) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.ipc) return;
  const handler = handlers.ipc;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        handler.postMessage(message);
      },
    }),
  });
})();
