// The last part of the core bundle: the namespace that becomes window.__ORBEL__. The
// command sets' modules (clipboardManager, notification, opener, process, updater) are
// added to it by their own scripts.
  return {
    app: appModule,
    core: coreModule,
    dpi: dpiModule,
    event: eventModule,
    image: imageModule,
    menu: menuModule,
    mocks: mocksModule,
    path: pathModule,
    tray: trayModule,
    webview: webviewModule,
    webviewWindow: webviewWindowModule,
    window: windowModule,
  };
})();
window.__ORBEL__ = __ORBEL_IIFE__;
