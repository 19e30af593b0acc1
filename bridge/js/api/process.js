// window.__ORBEL__.process: ending or relaunching the application.
if ('__ORBEL__' in window) {
  var __ORBEL_PLUGIN_PROCESS__ = (function () {
    'use strict';
    const { invoke } = window.__ORBEL__.core;

    async function exit(code = 0) {
      return invoke('plugin:process|exit', { code });
    }

    async function relaunch() {
      return invoke('plugin:process|restart');
    }

    return Object.freeze({ exit, relaunch });
  })();
  Object.defineProperty(window.__ORBEL__, 'process', { value: __ORBEL_PLUGIN_PROCESS__, enumerable: true });
}
