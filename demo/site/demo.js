"use strict";
// The demo page reads what it shows through window.__ORBEL__, the library the shell puts
// into every page before the page's own scripts run.
const orbel = window.__ORBEL__;
const show = (id, text) => { document.getElementById(id).textContent = text; };

show("origin", location.origin);
show("secure", window.isSecureContext ? "yes" : "no");

async function describe() {
  if (!orbel) {
    show("api", "missing (not running in the shell)");
    return;
  }
  show("api", `${Object.keys(orbel).length} modules`);
  const [name, version, shellVersion] = await Promise.all([
    orbel.app.getName(), orbel.app.getVersion(), orbel.app.getOrbelVersion(),
  ]);
  show("application", `${name} ${version} (bridge ${shellVersion})`);

  const current = orbel.window.getCurrentWindow();
  const showSize = async (size) => {
    const physical = size || (await current.innerSize());
    const logical = physical.toLogical(await current.scaleFactor());
    show("window", `"${await current.title()}", ${Math.round(logical.width)} x ${Math.round(logical.height)}`);
  };
  await showSize();
  await current.onResized(({ payload }) => showSize(payload));

  const monitor = await orbel.window.currentMonitor();
  show("monitor", monitor
    ? `${monitor.name || "unnamed"}, ${monitor.size.width} x ${monitor.size.height} at scale ${monitor.scaleFactor}`
    : "none");

  document.getElementById("copy").addEventListener("click", async () => {
    try {
      await orbel.clipboardManager.writeText(location.origin);
      show("copied", "copied to the clipboard");
    } catch (error) {
      show("copied", `refused: ${error}`);
    }
  });
}

// Tells the demo server that the page is up (the headless run takes its screenshot then).
describe()
  .catch((error) => show("api", `failed: ${error}`))
  .finally(() => requestAnimationFrame(() =>
    fetch("/report", { method: "POST", body: JSON.stringify({ kind: "loaded", href: location.href }) })));
