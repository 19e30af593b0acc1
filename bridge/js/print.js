// window.print asks the native side to print the webview.
window.print = function () {
  return window.__ORBEL_INTERNALS__.invoke('plugin:webview|print');
};
