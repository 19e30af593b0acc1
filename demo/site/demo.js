"use strict";
// The demo web app: one card per ability that the shell grants this origin, each calling
// window.__ORBEL__ (the library the shell puts into every page before the page's own
// scripts run) and showing what came back: the answer, or the shell's error text.
const orbel = window.__ORBEL__;
const $ = (id) => document.getElementById(id);
const report = (body) =>
  fetch("/report", { method: "POST", body: JSON.stringify(body) }).catch(() => undefined);
const nextPaint = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const text = (error) => (error instanceof Error ? error.message : String(error));
const yesNo = (value) => (value ? "yes" : "no");

// Autorun (the demo server's headless screenshots and the end-to-end test) reports every
// result line to the server as it changes.
let autorun = false;
const results = {};

function show(card, ok, line) {
  const element = $(`result-${card}`);
  element.textContent = line;
  element.className = "result " + (ok ? "ok" : "error");
  results[card] = { ok, text: line };
  if (autorun) report({ kind: "result", card, ok, text: line });
}

// Runs `action` for `card`: its answer on success, the error's text otherwise.
async function attempt(card, action) {
  try {
    show(card, true, await action());
  } catch (error) {
    show(card, false, text(error));
  }
}

function wire(button, card, action) {
  $(button).addEventListener("click", () => attempt(card, action));
}

function facts(list, pairs) {
  list.replaceChildren(...pairs.flatMap(([name, value]) => {
    const dt = document.createElement("dt");
    const dd = document.createElement("dd");
    dt.textContent = name;
    dd.textContent = value;
    dd.title = value;
    return [dt, dd];
  }));
}

// --- Copy text, notify, open a link, reveal a file -----------------------------------

async function copy() {
  const value = $("copy-text").value;
  await orbel.clipboardManager.writeText(value);
  return `Copied “${value}”`;
}

async function notify() {
  if (!(await orbel.notification.isPermissionGranted())) throw new Error("notifications are not permitted");
  const body = `Sent by the demo page at ${new Date().toLocaleTimeString()}`;
  orbel.notification.sendNotification({ title: "Hello from Korvandel", body });
  return "Sent “Hello from Korvandel”";
}

async function openLink() {
  const url = $("link").value.trim();
  await orbel.opener.openUrl(url);
  return `Opened ${url}`;
}

async function reveal() {
  const file = await orbel.path.resolveResource("orbel-api.d.ts");
  await orbel.opener.revealItemInDir(file);
  return `Revealed …/${await orbel.path.basename(await orbel.path.dirname(file))}/orbel-api.d.ts`;
}

// --- This window, monitors, badge, paths ---------------------------------------------

const current = orbel ? orbel.window.getCurrentWindow() : null;

async function windowFacts() {
  const [title, size, position, scale, focused, maximized] = await Promise.all([
    current.title(), current.innerSize(), current.outerPosition(), current.scaleFactor(), current.isFocused(),
    current.isMaximized(),
  ]);
  const logical = size.toLogical(scale);
  facts($("window-facts"), [
    ["Title", `“${title}”`],
    ["Size", `${Math.round(logical.width)} × ${Math.round(logical.height)} (scale ${scale})`],
    ["Position", `${position.x}, ${position.y}`],
    ["Focused", `${yesNo(focused)}, maximized: ${yesNo(maximized)}`],
  ]);
  return focused;
}

async function focus() {
  await current.unminimize();
  await current.show();
  await current.setFocus();
  return `Asked for the front; focused: ${yesNo(await windowFacts())}`;
}

async function monitors() {
  const [all, primary, here, cursor] = await Promise.all([
    orbel.window.availableMonitors(), orbel.window.primaryMonitor(), orbel.window.currentMonitor(),
    orbel.window.cursorPosition(),
  ]);
  const same = (a, b) => a && b && a.name === b.name && a.position.x === b.position.x && a.position.y === b.position.y;
  $("monitor-list").replaceChildren(...all.flatMap((m) => {
    const tags = [same(m, primary) && "primary", same(m, here) && "this window"].filter(Boolean);
    return [
      [`${m.name || "Monitor"}${tags.length ? ` (${tags.join(", ")})` : ""}`, ""],
      [`${m.size.width} × ${m.size.height} at ${m.position.x}, ${m.position.y}, scale ${m.scaleFactor}`, "detail"],
    ].map(([line, kind]) => {
      const item = document.createElement("li");
      item.textContent = line;
      item.title = line;
      item.className = kind;
      return item;
    });
  }));
  return `${all.length} monitor${all.length === 1 ? "" : "s"}; the pointer is at ${cursor.x}, ${cursor.y}`;
}

let badge = 0;
async function setBadge(count) {
  await current.setBadgeCount(count > 0 ? count : undefined);
  badge = count;
  return count > 0 ? `The launcher shows ${count}` : "Badge cleared";
}

async function paths() {
  const [data, cache, resources] = await Promise.all([
    orbel.path.appDataDir(), orbel.path.appCacheDir(), orbel.path.resourceDir(),
  ]);
  const notes = await orbel.path.join(data, "notes", "today.txt");
  facts($("path-facts"), [["App data", data], ["App cache", cache], ["Resources", resources]]);
  const folder = await orbel.path.basename(await orbel.path.dirname(notes));
  return `3 folders resolved; join → …/${folder}/${await orbel.path.basename(notes)}`;
}

// --- Menus, events and a channel ------------------------------------------------------

// Every menu item's clicks arrive on a channel of its own; the events card counts them.
const tally = { focus: 0, blur: 0, resize: 0, move: 0, channel: 0 };
function showTally() {
  $("event-tally").textContent =
    `Shell events: focus ${tally.focus} · blur ${tally.blur} · resize ${tally.resize} · move ${tally.move}. ` +
    `Menu-click channel messages: ${tally.channel}`;
}

function clicked(card, label, then) {
  return (id) => {
    tally.channel += 1;
    showTally();
    attempt(card, async () => {
      const extra = then ? await then() : "";
      return `Clicked “${label}” (${id})${extra}`;
    });
  };
}

async function installMenu() {
  const { Menu, Submenu, MenuItem, PredefinedMenuItem } = orbel.menu;
  const demo = await Submenu.new({
    text: "Demo",
    items: [
      { id: "demo-hello", text: "Say hello", accelerator: "CmdOrCtrl+Shift+H", action: clicked("menu", "Say hello") },
      {
        id: "demo-badge", text: "Count the badge up",
        action: clicked("menu", "Count the badge up", async () => `; ${await setBadge(badge + 1)}`),
      },
      { item: "Separator" },
      { id: "demo-restore", text: "Restore the default menu", action: () => attempt("menu", restoreMenu) },
    ],
  });
  const edit = await Submenu.new({
    text: "Edit",
    items: [await PredefinedMenuItem.new({ item: "Copy" }), await PredefinedMenuItem.new({ item: "Paste" }),
            await PredefinedMenuItem.new({ item: "SelectAll" })],
  });
  const front = await MenuItem.new({
    id: "demo-front", text: "Bring to front",
    action: clicked("menu", "Bring to front", async () => `; ${await focus()}`),
  });
  const windowMenu = await Submenu.new({ text: "Window", items: [front] });
  await (await Menu.new({ items: [demo, edit, windowMenu] })).setAsAppMenu();
  return "Installed: try Demo → Say hello (Ctrl+Shift+H)";
}

async function restoreMenu() {
  await (await orbel.menu.Menu.default()).setAsAppMenu();
  return "The shell's own menu is back";
}

// At the pointer, or beside an element of the page.
let contextMenu = null;
async function popUpContextMenu(beside) {
  if (!contextMenu) {
    const { Menu, PredefinedMenuItem } = orbel.menu;
    contextMenu = await Menu.new({
      items: [
        {
          id: "context-copy", text: "Copy this page's address",
          action: clicked("context", "Copy this page's address", async () => {
            await orbel.clipboardManager.writeText(location.href);
            return "; copied";
          }),
        },
        {
          id: "context-notify", text: "Send a notification",
          action: clicked("context", "Send a notification", async () => `; ${await notify()}`),
        },
        await PredefinedMenuItem.new({ item: "Separator" }),
        {
          id: "context-monitors", text: "Look at the monitors again",
          action: clicked("context", "Look at the monitors again", async () => `; ${await monitors()}`),
        },
      ],
    });
  }
  if (beside) {
    const r = beside.getBoundingClientRect();
    await contextMenu.popup(new orbel.dpi.LogicalPosition(r.right + 4, r.top));
  } else {
    await contextMenu.popup();
  }
  return "Shown: choose an item";
}

const pending = new Map();
let pings = 0;
function ping() {
  const n = ++pings;
  const sent = performance.now();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      pending.delete(n);
      reject(new Error(`ping #${n} did not come back within 5 s`));
    }, 5000);
    pending.set(n, () => {
      clearTimeout(timer);
      resolve(`Ping #${n} emitted and heard back in ${(performance.now() - sent).toFixed(1)} ms`);
    });
    orbel.event.emit("demo-ping", { n }).catch((error) => {
      clearTimeout(timer);
      pending.delete(n);
      reject(error);
    });
  });
}

async function listenToEvents() {
  await orbel.event.listen("demo-ping", ({ payload }) => {
    const heard = pending.get(payload.n);
    pending.delete(payload.n);
    if (heard) heard();
  });
  const count = (name) => () => {
    tally[name] += 1;
    showTally();
    windowFacts().catch(() => undefined);
  };
  await current.onFocusChanged(({ payload }) => count(payload ? "focus" : "blur")());
  await current.onResized(count("resize"));
  await current.onMoved(count("move"));
  showTally();
}

// --- Relaunch and the start-up update ---------------------------------------------------

// The answer may not arrive: the process ends.
async function relaunch() {
  show("relaunch", true, "Relaunching…");
  await orbel.process.relaunch();
  return "Relaunching…";
}

// Where the buttons that a driver of the page clicks are, in the page's coordinates.
function targets() {
  const rect = (id) => {
    const element = $(id);
    if (element.hidden) return null;
    const r = element.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  };
  return {
    viewport: { width: innerWidth, height: innerHeight },
    context: rect("context-button"), relaunch: rect("relaunch"), updateRelaunch: rect("update-relaunch"),
  };
}

// The version this shell runs, what the demo server offers, and "update-ready" when the
// start-up update task has installed the newer one.
async function watchUpdates(version) {
  const status = $("update-status");
  const offer = await fetch("/offer.json").then((r) => (r.ok ? r.json() : null), () => null);
  if (!offer) {
    status.textContent = `Running ${version}; this server offers no update`;
  } else if (offer.version === version) {
    status.textContent = `Running ${version}, the newest release`;
    status.className = "pill current";
  } else {
    status.textContent = `Running ${version}; ${offer.version} is offered, fetching…`;
  }
  await orbel.event.listen("update-ready", async ({ payload }) => {
    status.textContent = `update-ready: ${payload} is installed`;
    status.className = "pill ready";
    $("update-relaunch").hidden = false;
    await nextPaint();
    report({ kind: "update-ready", version: payload, targets: targets() });
  });
  // The demo server answers the update check once this page listens.
  report({ kind: "listening" });
}

// --- Start ------------------------------------------------------------------------------

async function start() {
  $("origin").textContent = `${location.origin} · secure context: ${yesNo(window.isSecureContext)}`;
  if (!orbel) {
    $("application").textContent = "Not running in the Korvandel shell: window.__ORBEL__ is missing";
    return null;
  }
  const [name, version, bridge, identifier, bundle] = await Promise.all([
    orbel.app.getName(), orbel.app.getVersion(), orbel.app.getOrbelVersion(), orbel.app.getIdentifier(),
    orbel.app.getBundleType(),
  ]);
  $("application").textContent = `${name} ${version} · bridge ${bridge} · ${identifier} · ${bundle}`;

  wire("copy", "clipboard", copy);
  wire("notify", "notification", notify);
  wire("open-link", "link", openLink);
  wire("reveal", "reveal", reveal);
  wire("focus", "window", focus);
  wire("monitors", "monitors", monitors);
  wire("badge-up", "badge", () => setBadge(badge + 1));
  wire("badge-clear", "badge", () => setBadge(0));
  wire("paths", "paths", paths);
  wire("menu-install", "menu", installMenu);
  wire("menu-restore", "menu", restoreMenu);
  wire("ping", "events", ping);
  wire("relaunch", "relaunch", relaunch);
  wire("update-relaunch", "relaunch", relaunch);
  $("context-area").addEventListener("contextmenu", (event) => {
    event.preventDefault();
    attempt("context", () => popUpContextMenu(null));
  });
  wire("context-button", "context", () => popUpContextMenu($("context-button")));

  // What can be read without asking anything of the user.
  await Promise.all([
    listenToEvents(),
    attempt("window", async () => `Focused: ${yesNo(await windowFacts())}`),
    attempt("monitors", monitors),
    attempt("paths", paths),
    watchUpdates(version),
  ]);
  return version;
}

// Every card's action in turn (the two that need a person, the context menu and relaunch,
// are left to whoever drives the page), then where to click for those.
const AUTORUN = [
  ["clipboard", copy], ["notification", notify], ["link", openLink], ["reveal", reveal], ["window", focus],
  ["monitors", monitors], ["badge", () => setBadge(3)], ["paths", paths], ["menu", installMenu], ["events", ping],
];

async function runAll(version) {
  const wanted = await fetch("/autorun.json").then((r) => r.ok, () => false);
  if (!wanted) return;
  autorun = true;
  for (const [card, action] of AUTORUN) await attempt(card, action);
  await nextPaint();
  report({ kind: "autorun-done", version, results, targets: targets() });
}

start()
  .then(async (version) => {
    await nextPaint();
    // Tells the demo server that the page is up.
    await report({ kind: "loaded", href: location.href, version });
    if (version) await runAll(version);
  })
  .catch((error) => {
    $("application").textContent = `The page failed: ${text(error)}`;
    report({ kind: "failed", error: text(error) });
  });
