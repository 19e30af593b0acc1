// A page that uses every module of window.__ORBEL__ the way a hosted web app would. It is
// type-checked against orbel-api.d.ts (tsc --noEmit) and never run.
import type { event, menu, window as orbelWindow } from '../orbel-api';

const api = window.__ORBEL__;

async function core(): Promise<void> {
  const version = await api.core.invoke<string>('plugin:app|version');
  const id: number = api.core.transformCallback((data: string) => data.length, true);
  const url: string = api.core.convertFileSrc('/tmp/a b.png');
  const inside: boolean = api.core.isOrbel();
  const channel = new api.core.Channel<number>((n) => n.toFixed());
  channel.onmessage = (n) => console.log(n + 1);
  const resource = new api.core.Resource(7);
  await resource.close();
  const key: '__ORBEL_TO_IPC_KEY__' = api.core.SERIALIZE_TO_IPC_FN;
  await api.core.checkPermissions('notification');
  await api.core.requestPermissions('notification');
  const listener = await api.core.addPluginListener<string>('app', 'back-button', (p) => p.trim());
  await listener.unregister();
  console.log(version, id, url, inside, channel.id, resource.rid, key, listener.channelId);
}

async function appAndPath(): Promise<void> {
  const facts: string[] = await Promise.all([
    api.app.getVersion(),
    api.app.getName(),
    api.app.getIdentifier(),
    api.app.getOrbelVersion(),
  ]);
  const bundle: 'app' | 'deb' | 'rpm' | 'appimage' | 'msi' | 'nsis' = await api.app.getBundleType();
  await api.app.show();
  await api.app.hide();
  await api.app.setTheme('dark');
  await api.app.setDockVisibility(false);
  const icon = await api.app.defaultWindowIcon();
  if (icon) console.log(await icon.size());
  await api.app.removeDataStore((await api.app.fetchDataStoreIdentifiers())[0]);
  const many: boolean = await api.app.supportsMultipleWindows();
  await api.app.onBackButtonPress(() => {});
  console.log(facts, bundle === api.app.BundleType.App, many);

  const { BaseDirectory } = api.path;
  const dirs = [api.path.appCacheDir, api.path.appConfigDir, api.path.appDataDir, api.path.appLocalDataDir,
    api.path.appLogDir, api.path.audioDir, api.path.cacheDir, api.path.configDir, api.path.dataDir,
    api.path.desktopDir, api.path.documentDir, api.path.downloadDir, api.path.executableDir, api.path.fontDir,
    api.path.homeDir, api.path.localDataDir, api.path.pictureDir, api.path.publicDir, api.path.resourceDir,
    api.path.runtimeDir, api.path.tempDir, api.path.templateDir, api.path.videoDir];
  const resolved: string[] = await Promise.all(dirs.map((dir) => dir()));
  const file = await api.path.join(resolved[0], 'logs', 'today.txt');
  console.log(
    BaseDirectory.AppLog,
    await api.path.resolveResource('icons/app.png'),
    await api.path.basename(file, '.txt'),
    await api.path.dirname(file),
    await api.path.extname(file),
    (await api.path.isAbsolute(file)) ? 'absolute' : 'relative',
    await api.path.normalize('a/./b/../c'),
    await api.path.resolve('a', 'b'),
    file.split(api.path.sep()),
    'a:b'.split(api.path.delimiter()),
  );
}

async function events(): Promise<void> {
  const unlisten: event.UnlistenFn = await api.event.listen<{ count: number }>('counted', (e) => {
    console.log(e.payload.count, e.id);
  });
  unlisten();
  await api.event.once(api.event.OrbelEvent.WINDOW_FOCUS, () => {}, { target: 'main' });
  await api.event.listen('x', () => {}, { target: { kind: 'Window', label: 'main' } });
  await api.event.emit('counted', { count: 1 });
  await api.event.emitTo('main', 'counted', { count: 2 });
  await api.event.emitTo({ kind: 'WebviewWindow', label: 'main' }, 'counted');
}

async function images(): Promise<void> {
  const image = await api.image.Image.new(new Uint8Array(16), 2, 2);
  const pixels: Uint8Array = await image.rgba();
  const { width, height } = await image.size();
  await api.image.Image.fromBytes([1, 2, 3]).catch((e: string) => console.log(e));
  await api.image.Image.fromPath('/tmp/x.png').catch(() => null);
  console.log(pixels.length, width, height, api.image.transformImage(image), api.image.transformImage(null));
}

async function menus(): Promise<void> {
  const about = await api.menu.PredefinedMenuItem.new({ item: { About: { name: 'Korvandel', icon: 'a.png' } } });
  const quit = await api.menu.PredefinedMenuItem.new({ item: 'Quit', text: 'Leave' });
  const open = await api.menu.MenuItem.new({ text: 'Open', accelerator: 'CmdOrCtrl+O', action: (id) => console.log(id) });
  const check = await api.menu.CheckMenuItem.new({ text: 'Wrap', checked: true });
  const star = await api.menu.IconMenuItem.new({ text: 'Star', icon: api.menu.NativeIcon.Bookmarks });
  const file = await api.menu.Submenu.new({ text: 'File', items: [open, { text: 'Close', action: () => {} }] });
  const bar = await api.menu.Menu.new({ items: [file, about] });
  await bar.append([check, star]);
  await bar.prepend(quit);
  await bar.insert({ item: 'Separator' }, 1);
  await bar.remove(star);
  const removed = await bar.removeAt(0);
  if (removed) console.log(api.menu.itemFromKind(removed).kind);
  const children: Array<menu.MenuObject> = await bar.items();
  const found = await bar.get('open');
  await bar.popup(new api.dpi.LogicalPosition(10, 20), api.window.getCurrentWindow());
  await file.popup(null, 'main');
  const previous = await bar.setAsAppMenu();
  await bar.setAsWindowMenu('main');
  await file.setAsWindowsMenuForNSApp();
  await file.setAsHelpMenuForNSApp();
  await file.setIcon(null);
  await file.setEnabled(!(await file.isEnabled()));
  await open.setText((await open.text()) + '…');
  await open.setAccelerator(null);
  await check.setChecked(!(await check.isChecked()));
  await star.setIcon('Home');
  await quit.setText(await quit.text());
  const defaults = await api.menu.Menu.default();
  console.log(children.length, found, previous, defaults.rid, open.id);
}

async function tray(): Promise<void> {
  const bar = await api.menu.Menu.new();
  const icon = await api.tray.TrayIcon.new({ tooltip: 'Korvandel', menu: bar, action: () => {} });
  await icon.setIcon('tray.png');
  await icon.setMenu(null);
  await icon.setTooltip('x');
  await icon.setTitle('y');
  await icon.setVisible(true);
  await icon.setTempDirPath('/tmp');
  await icon.setIconAsTemplate(true);
  await icon.setIconWithAsTemplate(null, false);
  await icon.setMenuOnLeftClick(false);
  await icon.setShowMenuOnLeftClick(true);
  const same = await api.tray.TrayIcon.getById(icon.id);
  await api.tray.TrayIcon.removeById(icon.id);
  console.log(same?.rid);
}

async function windows(): Promise<void> {
  const { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position } = api.dpi;
  const current: orbelWindow.Window = api.window.getCurrentWindow();
  const title: string = await current.title();
  const size: orbelWindow.PhysicalSize = await current.innerSize();
  const logical = size.toLogical(await current.scaleFactor());
  await current.setSize(new LogicalSize(logical.width, logical.height));
  await current.setMinSize(new Size(new PhysicalSize(100, 100)));
  await current.setMaxSize(null);
  await current.setPosition(new Position({ Logical: { x: 1, y: 2 } }));
  await current.setCursorPosition(new PhysicalPosition(3, 4));
  await current.setSizeConstraints({ minWidth: 200 });
  await current.requestUserAttention(api.window.UserAttentionType.Critical);
  await current.setProgressBar({ status: api.window.ProgressBarStatus.Normal, progress: 50 });
  await current.setEffects({ effects: [api.window.Effect.Sidebar], state: api.window.EffectState.Active });
  await current.clearEffects();
  await current.setBackgroundColor([255, 255, 255]);
  await current.setBadgeCount(3);
  await current.setAlwaysOnTop(false);
  await current.setFocus();
  const outer = await current.outerPosition();
  console.log(title, outer.x, new LogicalPosition(1, 1).toPhysical(2).x, (await current.theme()) ?? 'light');

  await current.onCloseRequested(async (request) => {
    if (!(await api.window.getCurrentWindow().isFocused())) request.preventDefault();
  });
  await current.onResized(({ payload }) => console.log(payload.width));
  await current.onMoved(({ payload }) => console.log(payload.x));
  await current.onFocusChanged(({ payload: focused }) => console.log(focused));
  await current.onScaleChanged(({ payload }) => console.log(payload.scaleFactor));
  await current.onThemeChanged(({ payload }) => console.log(payload));
  const stop = await current.onDragDropEvent(({ payload }) => {
    if (payload.type === 'drop') console.log(payload.paths, payload.position.x);
  });
  stop();
  await current.listen('orbel://created', () => {});
  await current.emit('orbel://error', 'nothing');
  await current.emitTo('main', 'hello', 1);

  const other = new api.window.Window('other', { parent: current, title: 'Other' });
  await other.once('orbel://error', (e) => console.log(e.payload));
  console.log(
    await api.window.Window.getByLabel('main'),
    await api.window.Window.getFocusedWindow(),
    (await api.window.Window.getAll()).length,
    api.window.Window.getCurrent().label,
    (await api.window.getAllWindows()).map((w) => w.label),
    (await api.window.availableMonitors()).map((m) => m.workArea.size.width),
    (await api.window.currentMonitor())?.scaleFactor,
    (await api.window.primaryMonitor())?.name,
    await api.window.monitorFromPoint(0, 0),
    (await api.window.cursorPosition()).y,
  );
}

async function webviews(): Promise<void> {
  const view = api.webview.getCurrentWebview();
  const position = await view.position();
  const size = await view.size();
  await view.setZoom(1.5);
  await view.setAutoResize(true);
  await view.setSize(new api.dpi.LogicalSize(10, 10));
  await view.setPosition(new api.dpi.LogicalPosition(0, 0));
  await view.setFocus();
  await view.hide();
  await view.show();
  await view.reparent('main');
  await view.clearAllBrowsingData();
  await view.setBackgroundColor(null);
  await view.onDragDropEvent(() => {});
  await view.listen('x', () => {});
  await view.emit('x');
  const all = await api.webview.getAllWebviews();
  const extra = new api.webview.Webview(api.window.getCurrentWindow(), 'extra', { url: '/extra' });
  await view.close();
  console.log(position.x, size.width, all.map((w) => w.window.label), extra.label,
    await api.webview.Webview.getByLabel('main'), api.webview.Webview.getCurrent().label,
    (await api.webview.Webview.getAll()).length);

  const both = api.webviewWindow.getCurrentWebviewWindow();
  await both.setBackgroundColor('#ffffff');
  await both.setTitle('Both');
  await both.setZoom(2);
  console.log((await both.position()).x, (await both.innerSize()).width,
    (await api.webviewWindow.getAllWebviewWindows()).length,
    await api.webviewWindow.WebviewWindow.getByLabel('main'),
    api.webviewWindow.WebviewWindow.getCurrent().label,
    (await api.webviewWindow.WebviewWindow.getAll()).length,
    new api.webviewWindow.WebviewWindow('third', { url: '/third' }).label);
}

function mocks(): void {
  api.mocks.mockIPC((cmd, args) => (cmd === 'plugin:app|version' ? '9.9.9' : args), { shouldMockEvents: true });
  api.mocks.mockWindows('main');
  api.mocks.mockConvertFileSrc('macos');
  api.mocks.clearMocks();
}

async function plugins(): Promise<void> {
  await api.clipboardManager.writeText('copied');
  await api.clipboardManager.writeText('copied', { label: 'main' });
  const text: string = await api.clipboardManager.readText();
  await api.clipboardManager.writeHtml('<b>x</b>', 'x');
  await api.clipboardManager.writeImage(await api.clipboardManager.readImage());
  await api.clipboardManager.clear();

  const { notification } = api;
  if (!(await notification.isPermissionGranted())) {
    console.log((await notification.requestPermission()) === 'granted');
  }
  notification.sendNotification('Done');
  notification.sendNotification({ title: 'Done', body: 'All copied', schedule: notification.Schedule.at(new Date()) });
  await notification.registerActionTypes([{ id: 'reply', actions: [{ id: 'send', title: 'Send' }] }]);
  await notification.cancel([1]);
  await notification.cancelAll();
  await notification.removeActive([{ id: 1 }]);
  await notification.removeAllActive();
  await notification.createChannel({ id: 'news', name: 'News', importance: notification.Importance.High,
    visibility: notification.Visibility.Public });
  await notification.removeChannel('news');
  console.log(await notification.pending(), await notification.active(), await notification.channels(),
    notification.Schedule.every(notification.ScheduleEvery.Day, 2), notification.Schedule.interval({ hour: 1 }));
  await notification.onNotificationReceived((n) => console.log(n.title));
  await notification.onAction((n) => console.log(n.body));

  await api.opener.openUrl('https://example.com/');
  await api.opener.openUrl(new URL('mailto:someone@example.com'), 'Mail');
  await api.opener.openPath('/tmp/report.pdf');
  await api.opener.revealItemInDir('/tmp/report.pdf');
  await api.opener.revealItemInDir(['/tmp/a', '/tmp/b']);

  await api.process.relaunch();
  await api.process.exit();
  await api.process.exit(3);

  const update = await api.updater.check({ headers: { 'X-Channel': 'beta' }, timeout: 30000 });
  if (update?.available) {
    await update.download((progress) => {
      if (progress.event === 'Progress') console.log(progress.data.chunkLength);
    });
    await update.install();
    await update.downloadAndInstall(undefined, { headers: [['X-Try', '2']] });
    await update.close();
    console.log(update.version, update.currentVersion, update.date, update.body, update.rawJson);
  }
  console.log(text);
}

// A page may replace the namespace; the declarations let it.
function replace(): void {
  window.__ORBEL__ = api;
}

void Promise.all([core(), appAndPath(), events(), images(), menus(), tray(), windows(), webviews(), plugins()]);
mocks();
replace();
