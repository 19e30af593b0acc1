// Links meant for a new window or tab open in the user's own applications instead of the
// shell's window: a bubbling click listener hands them to the opener.
const externalProtocols = new Set(['http:', 'https:', 'mailto:', 'tel:']);

window.addEventListener('click', function (event) {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;

  let link = null;
  for (const node of event.composedPath()) {
    if (typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
      link = node;
      break;
    }
  }
  if (!link || !link.href) return;

  if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;

  let url;
  try {
    url = new URL(link.href);
  } catch (_) {
    return;
  }
  if (!externalProtocols.has(url.protocol)) return;

  event.preventDefault();
  // Not awaited: a refusal or failure is not shown.
  window.__ORBEL_INTERNALS__.invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
});
