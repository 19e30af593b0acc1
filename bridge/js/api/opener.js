// window.__ORBEL__.opener: links and files handed to other applications.
if ('__ORBEL__' in window) {
  var __ORBEL_PLUGIN_OPENER__ = (function () {
    'use strict';
    const { invoke } = window.__ORBEL__.core;

    async function openUrl(url, openWith) {
      return invoke('plugin:opener|open_url', { url, with: openWith });
    }

    async function openPath(path, openWith) {
      return invoke('plugin:opener|open_path', { path, with: openWith });
    }

    async function revealItemInDir(paths) {
      return invoke('plugin:opener|reveal_item_in_dir', { paths: typeof paths === 'string' ? [paths] : paths });
    }

    return Object.freeze({ openUrl, openPath, revealItemInDir });
  })();
  Object.defineProperty(window.__ORBEL__, 'opener', { value: __ORBEL_PLUGIN_OPENER__, enumerable: true });
}
