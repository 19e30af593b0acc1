// window.__ORBEL__.clipboardManager: the system clipboard.
if ('__ORBEL__' in window) {
  var __ORBEL_PLUGIN_CLIPBOARD_MANAGER__ = (function () {
    'use strict';
    const { invoke } = window.__ORBEL__.core;
    const { Image, transformImage } = window.__ORBEL__.image;

    async function writeText(text, opts) {
      return invoke('plugin:clipboard-manager|write_text', { label: opts && opts.label, text });
    }

    async function readText() {
      return invoke('plugin:clipboard-manager|read_text');
    }

    async function writeHtml(html, altText) {
      return invoke('plugin:clipboard-manager|write_html', { html, altText });
    }

    async function readImage() {
      return new Image(await invoke('plugin:clipboard-manager|read_image'));
    }

    async function writeImage(image) {
      return invoke('plugin:clipboard-manager|write_image', { image: transformImage(image) });
    }

    async function clear() {
      return invoke('plugin:clipboard-manager|clear');
    }

    return Object.freeze({ writeText, readText, writeHtml, readImage, writeImage, clear });
  })();
  Object.defineProperty(window.__ORBEL__, 'clipboardManager', {
    value: __ORBEL_PLUGIN_CLIPBOARD_MANAGER__,
    enumerable: true,
  });
}
