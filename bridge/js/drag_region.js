// Elements marked with data-orbel-drag-region move the window when pressed and toggle its
// maximised state when double-clicked. Controls inside a region keep their own clicks.
const osName = __TEMPLATE_os_name__;
const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
const clickableRoles = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);

function isClickable(element) {
  if (clickableTags.has(element.tagName)) return true;
  if (element.hasAttribute('contenteditable') && element.getAttribute('contenteditable') !== 'false') return true;
  if (element.hasAttribute('tabindex') && element.getAttribute('tabindex') !== '-1') return true;
  return clickableRoles.has(element.getAttribute('role'));
}

function isDragRegion(event) {
  for (const element of event.composedPath()) {
    if (!(element instanceof HTMLElement)) continue;
    const value = element.getAttribute('data-orbel-drag-region');
    if (value === 'false') return false;
    if (value === 'deep') return true;
    if (value === '' || value === 'true') return element === event.target;
    if (isClickable(element)) return false;
  }
  return false;
}

function invoke(command) {
  window.__ORBEL_INTERNALS__.invoke('plugin:window|' + command);
}

let doubleClickX = 0;
let doubleClickY = 0;

document.addEventListener('mousedown', function (event) {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) return;
  if (osName === 'macos' && event.detail === 2) {
    doubleClickX = event.clientX;
    doubleClickY = event.clientY;
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  invoke(event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging');
});

if (osName === 'macos') {
  document.addEventListener('mouseup', function (event) {
    if (
      event.button === 0 &&
      event.detail === 2 &&
      event.clientX === doubleClickX &&
      event.clientY === doubleClickY &&
      isDragRegion(event)
    ) {
      invoke('internal_toggle_maximize');
    }
  });
}
