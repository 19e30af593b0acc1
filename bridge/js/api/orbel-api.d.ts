// Type declarations for window.__ORBEL__, the library that the Korvandel shell installs
// into every page before the page's own scripts run.
//
// Use: put this file beside your sources and add it to your compilation (tsconfig "files"
// or "include"). `window.__ORBEL__` (or the global `__ORBEL__`) is then typed, and the
// types can be named with `import type { window as orbelWindow } from './orbel-api'`.
//
// Every function that talks to the shell answers with a promise. A call the shell refuses
// (a command that the hosted origin may not use, or a command set that this shell does
// not have) rejects with the shell's message, a string.

export {};

declare global {
  // Assigned plainly, so a page may replace it; the command sets' modules on it
  // (clipboardManager, notification, opener, process, updater) are read-only.
  var __ORBEL__: OrbelNamespace;
}

export interface OrbelNamespace {
  readonly app: typeof app;
  readonly core: typeof core;
  readonly dpi: typeof dpi;
  readonly event: typeof event;
  readonly image: typeof image;
  readonly menu: typeof menu;
  readonly mocks: typeof mocks;
  readonly path: typeof path;
  readonly tray: typeof tray;
  readonly webview: typeof webview;
  readonly webviewWindow: typeof webviewWindow;
  readonly window: typeof window;
  readonly clipboardManager: typeof clipboardManager;
  readonly notification: typeof notification;
  readonly opener: typeof opener;
  readonly process: typeof process;
  readonly updater: typeof updater;
}

/** The bridge's entry points and the classes the other modules build on. */
export declare namespace core {
  /** Options of an invoke: extra request headers. */
  interface InvokeOptions {
    headers?: HeadersInit;
  }

  /** Calls a native command by its full name ("plugin:<set>|<command>"). */
  function invoke<T = unknown>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
  /** Arguments of a command: a JSON object, or bytes sent as they are. */
  type InvokeArgs = Record<string, unknown> | number[] | ArrayBuffer | Uint8Array;

  /** Registers a callback that the native side can call; answers its id. */
  function transformCallback<T = unknown>(callback?: (response: T) => void, once?: boolean): number;
  /** The URL under which the webview serves a local file; the protocol defaults to "asset". */
  function convertFileSrc(filePath: string, protocol?: string): string;
  /** Whether the page runs inside the shell. */
  function isOrbel(): boolean;

  /** The member that the bridge calls to turn an object into what it sends. */
  const SERIALIZE_TO_IPC_FN: '__ORBEL_TO_IPC_KEY__';

  /**
   * A stream of messages from one running command to the page, delivered in order. Pass
   * the channel itself as a command argument.
   */
  class Channel<T = unknown> {
    constructor(onmessage?: (response: T) => void);
    readonly id: number;
    onmessage: (response: T) => void;
    cleanupCallback(): void;
    toJSON(): string;
    __ORBEL_TO_IPC_KEY__(): string;
  }

  /** A native object that the page holds by id. */
  class Resource {
    constructor(rid: number);
    get rid(): number;
    /** Releases the native object. */
    close(): Promise<void>;
  }

  type PermissionState = 'granted' | 'denied' | 'prompt' | 'prompt-with-rationale';

  function checkPermissions<T = unknown>(plugin: string): Promise<T>;
  function requestPermissions<T = unknown>(plugin: string): Promise<T>;

  /** A listener registered with a command set; `unregister` removes it. */
  class PluginListener {
    constructor(plugin: string, event: string, channelId: number);
    plugin: string;
    event: string;
    channelId: number;
    unregister(): Promise<void>;
  }

  /** Registers `cb` for `event` of the command set `plugin`. */
  function addPluginListener<T = unknown>(
    plugin: string,
    event: string,
    cb: (payload: T) => void,
  ): Promise<PluginListener>;
}

/** Positions and sizes in logical or physical pixels. */
export declare namespace dpi {
  class LogicalSize {
    constructor(width: number, height: number);
    constructor(object: { width: number; height: number } | { Logical: { width: number; height: number } });
    readonly type: 'Logical';
    width: number;
    height: number;
    toPhysical(scaleFactor: number): PhysicalSize;
    toJSON(): { width: number; height: number };
    __ORBEL_TO_IPC_KEY__(): { width: number; height: number };
  }

  class PhysicalSize {
    constructor(width: number, height: number);
    constructor(object: { width: number; height: number } | { Physical: { width: number; height: number } });
    readonly type: 'Physical';
    width: number;
    height: number;
    toLogical(scaleFactor: number): LogicalSize;
    toJSON(): { width: number; height: number };
    __ORBEL_TO_IPC_KEY__(): { width: number; height: number };
  }

  class LogicalPosition {
    constructor(x: number, y: number);
    constructor(object: { x: number; y: number } | { Logical: { x: number; y: number } });
    readonly type: 'Logical';
    x: number;
    y: number;
    toPhysical(scaleFactor: number): PhysicalPosition;
    toJSON(): { x: number; y: number };
    __ORBEL_TO_IPC_KEY__(): { x: number; y: number };
  }

  class PhysicalPosition {
    constructor(x: number, y: number);
    constructor(object: { x: number; y: number } | { Physical: { x: number; y: number } });
    readonly type: 'Physical';
    x: number;
    y: number;
    toLogical(scaleFactor: number): LogicalPosition;
    toJSON(): { x: number; y: number };
    __ORBEL_TO_IPC_KEY__(): { x: number; y: number };
  }

  type WrappedSize = { Logical: { width: number; height: number } } | { Physical: { width: number; height: number } };
  type WrappedPosition = { Logical: { x: number; y: number } } | { Physical: { x: number; y: number } };

  /** A logical or physical size, sent as {"Logical": {...}} or {"Physical": {...}}. */
  class Size {
    constructor(size: LogicalSize | PhysicalSize | WrappedSize);
    size: LogicalSize | PhysicalSize;
    toLogical(scaleFactor: number): LogicalSize;
    toPhysical(scaleFactor: number): PhysicalSize;
    toJSON(): WrappedSize;
    __ORBEL_TO_IPC_KEY__(): WrappedSize;
  }

  /** A logical or physical position, sent as {"Logical": {...}} or {"Physical": {...}}. */
  class Position {
    constructor(position: LogicalPosition | PhysicalPosition | WrappedPosition);
    position: LogicalPosition | PhysicalPosition;
    toLogical(scaleFactor: number): LogicalPosition;
    toPhysical(scaleFactor: number): PhysicalPosition;
    toJSON(): WrappedPosition;
    __ORBEL_TO_IPC_KEY__(): WrappedPosition;
  }
}

/** Events to and from the shell and other pages. */
export declare namespace event {
  type EventName = `${OrbelEventName}` | (string & Record<never, never>);

  /** Whom an emit reaches, or which emits a listener hears. */
  type EventTarget =
    | { kind: 'Any' }
    | { kind: 'AnyLabel'; label: string }
    | { kind: 'App' }
    | { kind: 'Window'; label: string }
    | { kind: 'Webview'; label: string }
    | { kind: 'WebviewWindow'; label: string };

  interface Event<T> {
    event: EventName;
    /** The listener's id. */
    id: number;
    payload: T;
  }

  type EventCallback<T> = (event: Event<T>) => void;
  /** Removes the listener. */
  type UnlistenFn = () => void;

  interface Options {
    /** A target object, or a label: any window or webview of that label. Every target when absent. */
    target?: string | EventTarget;
  }

  const OrbelEvent: {
    readonly WINDOW_RESIZED: 'orbel://resize';
    readonly WINDOW_MOVED: 'orbel://move';
    readonly WINDOW_CLOSE_REQUESTED: 'orbel://close-requested';
    readonly WINDOW_DESTROYED: 'orbel://destroyed';
    readonly WINDOW_FOCUS: 'orbel://focus';
    readonly WINDOW_BLUR: 'orbel://blur';
    readonly WINDOW_SCALE_FACTOR_CHANGED: 'orbel://scale-change';
    readonly WINDOW_THEME_CHANGED: 'orbel://theme-changed';
    readonly WINDOW_CREATED: 'orbel://window-created';
    readonly WINDOW_SUSPENDED: 'orbel://suspended';
    readonly WINDOW_RESUMED: 'orbel://resumed';
    readonly WEBVIEW_CREATED: 'orbel://webview-created';
    readonly DRAG_ENTER: 'orbel://drag-enter';
    readonly DRAG_OVER: 'orbel://drag-over';
    readonly DRAG_DROP: 'orbel://drag-drop';
    readonly DRAG_LEAVE: 'orbel://drag-leave';
  };
  type OrbelEventName = (typeof OrbelEvent)[keyof typeof OrbelEvent];

  function listen<T>(event: EventName, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>;
  /** Like listen, for the first event only. */
  function once<T>(event: EventName, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>;
  function emit<T>(event: string, payload?: T): Promise<void>;
  /** Emits to one target; a string target means any window or webview of that label. */
  function emitTo<T>(target: EventTarget | string, event: string, payload?: T): Promise<void>;
}

/** Images held natively. */
export declare namespace image {
  /** An image argument: a path, pixel or file bytes, or an Image. */
  type ImageInput = string | Image | Uint8Array | ArrayBuffer | number[];

  interface ImageSize {
    width: number;
    height: number;
  }

  class Image extends core.Resource {
    constructor(rid: number);
    /** An image from RGBA pixels, four bytes per pixel. */
    static new(rgba: number[] | Uint8Array | ArrayBuffer, width: number, height: number): Promise<Image>;
    /** An image from encoded bytes (not supported by this shell: rejects). */
    static fromBytes(bytes: number[] | Uint8Array | ArrayBuffer): Promise<Image>;
    /** An image from a file (not supported by this shell: rejects). */
    static fromPath(path: string): Promise<Image>;
    rgba(): Promise<Uint8Array>;
    size(): Promise<ImageSize>;
  }

  /** What an image argument sends: null, the path, the Image's id, or the value itself. */
  function transformImage<T>(image: ImageInput | T | null | undefined): T | string | number | null;
}

/** Facts about the application. */
export declare namespace app {
  const BundleType: {
    readonly Nsis: 'nsis';
    readonly Msi: 'msi';
    readonly Deb: 'deb';
    readonly Rpm: 'rpm';
    readonly AppImage: 'appimage';
    readonly App: 'app';
  };
  type BundleType = (typeof BundleType)[keyof typeof BundleType];
  type Theme = 'light' | 'dark';

  function getVersion(): Promise<string>;
  function getName(): Promise<string>;
  function getIdentifier(): Promise<string>;
  function getOrbelVersion(): Promise<string>;
  function getBundleType(): Promise<BundleType>;
  function show(): Promise<void>;
  function hide(): Promise<void>;
  function setTheme(theme?: Theme | null): Promise<void>;
  function setDockVisibility(visible: boolean): Promise<void>;
  function defaultWindowIcon(): Promise<image.Image | null>;
  function fetchDataStoreIdentifiers(): Promise<number[][]>;
  function removeDataStore(uuid: number[]): Promise<void>;
  function supportsMultipleWindows(): Promise<boolean>;
  function onBackButtonPress(handler: (payload: unknown) => void): Promise<core.PluginListener>;
}

/** What every menu object has (not a member of the menu module). */
declare abstract class MenuItemBase extends core.Resource {
  get id(): string;
  get kind(): menu.ItemKind;
}

/** Native menus. Items and menus are resources; clicks arrive at the item's `action`. */
export declare namespace menu {
  type ItemKind = 'MenuItem' | 'Predefined' | 'Check' | 'Icon' | 'Submenu' | 'Menu';
  /** An item reference as the shell answers it: [resource id, menu id, kind]. */
  type ItemReference = [number, string, ItemKind];

  const NativeIcon: { readonly [Name in NativeIconName]: Name };
  type NativeIconName =
    | 'Add' | 'Advanced' | 'Bluetooth' | 'Bookmarks' | 'Caution' | 'ColorPanel' | 'ColumnView' | 'Computer'
    | 'EnterFullScreen' | 'Everyone' | 'ExitFullScreen' | 'FlowView' | 'Folder' | 'FolderBurnable' | 'FolderSmart'
    | 'FollowLinkFreestanding' | 'FontPanel' | 'GoLeft' | 'GoRight' | 'Home' | 'IChatTheater' | 'IconView' | 'Info'
    | 'InvalidDataFreestanding' | 'LeftFacingTriangle' | 'ListView' | 'LockLocked' | 'LockUnlocked'
    | 'MenuMixedState' | 'MenuOnState' | 'MobileMe' | 'MultipleDocuments' | 'Network' | 'Path'
    | 'PreferencesGeneral' | 'QuickLook' | 'RefreshFreestanding' | 'Refresh' | 'Remove' | 'RevealFreestanding'
    | 'RightFacingTriangle' | 'Share' | 'Slideshow' | 'SmartBadge' | 'StatusAvailable' | 'StatusNone'
    | 'StatusPartiallyAvailable' | 'StatusUnavailable' | 'StopProgressFreestanding' | 'StopProgress' | 'TrashEmpty'
    | 'TrashFull' | 'User' | 'UserAccounts' | 'UserGroup' | 'UserGuest';

  interface AboutMetadata {
    name?: string;
    version?: string;
    shortVersion?: string;
    authors?: string[];
    comments?: string;
    copyright?: string;
    license?: string;
    website?: string;
    websiteLabel?: string;
    credits?: string;
    icon?: image.ImageInput;
  }

  type PredefinedItem =
    | 'Separator' | 'Copy' | 'Cut' | 'Paste' | 'SelectAll' | 'Undo' | 'Redo' | 'Minimize' | 'Maximize'
    | 'Fullscreen' | 'Hide' | 'HideOthers' | 'ShowAll' | 'CloseWindow' | 'Quit' | 'Services' | 'BringAllToFront'
    | { About: AboutMetadata | null };

  interface MenuItemOptions {
    id?: string;
    text: string;
    enabled?: boolean;
    accelerator?: string;
    /** Called with the item's id when the user activates it. */
    action?: (id: string) => void;
  }
  interface CheckMenuItemOptions extends MenuItemOptions {
    checked?: boolean;
  }
  interface IconMenuItemOptions extends MenuItemOptions {
    icon?: NativeIconName | image.ImageInput;
  }
  interface PredefinedMenuItemOptions {
    item: PredefinedItem;
    text?: string;
  }
  interface SubmenuOptions {
    id?: string;
    text: string;
    enabled?: boolean;
    icon?: NativeIconName | image.ImageInput;
    items?: ItemInput[];
  }
  interface MenuOptions {
    id?: string;
    items?: ItemInput[];
  }

  type MenuObject = MenuItem | CheckMenuItem | IconMenuItem | PredefinedMenuItem | Submenu;
  /** An existing item, or the options of a new one. */
  type ItemInput =
    | MenuObject
    | MenuItemOptions
    | CheckMenuItemOptions
    | IconMenuItemOptions
    | PredefinedMenuItemOptions
    | SubmenuOptions;

  class MenuItem extends MenuItemBase {
    protected constructor(rid: number, id: string);
    static new(options: MenuItemOptions): Promise<MenuItem>;
    text(): Promise<string>;
    setText(text: string): Promise<void>;
    isEnabled(): Promise<boolean>;
    setEnabled(enabled: boolean): Promise<void>;
    setAccelerator(accelerator: string | null): Promise<void>;
  }

  class CheckMenuItem extends MenuItemBase {
    protected constructor(rid: number, id: string);
    static new(options: CheckMenuItemOptions): Promise<CheckMenuItem>;
    text(): Promise<string>;
    setText(text: string): Promise<void>;
    isEnabled(): Promise<boolean>;
    setEnabled(enabled: boolean): Promise<void>;
    setAccelerator(accelerator: string | null): Promise<void>;
    isChecked(): Promise<boolean>;
    setChecked(checked: boolean): Promise<void>;
  }

  class IconMenuItem extends MenuItemBase {
    protected constructor(rid: number, id: string);
    static new(options: IconMenuItemOptions): Promise<IconMenuItem>;
    text(): Promise<string>;
    setText(text: string): Promise<void>;
    isEnabled(): Promise<boolean>;
    setEnabled(enabled: boolean): Promise<void>;
    setAccelerator(accelerator: string | null): Promise<void>;
    setIcon(icon: NativeIconName | image.ImageInput | null): Promise<void>;
  }

  class PredefinedMenuItem extends MenuItemBase {
    protected constructor(rid: number, id: string);
    static new(options: PredefinedMenuItemOptions): Promise<PredefinedMenuItem>;
    text(): Promise<string>;
    setText(text: string): Promise<void>;
  }

  /** What menus and submenus have in common. */
  interface Container {
    append(items: ItemInput | ItemInput[]): Promise<void>;
    prepend(items: ItemInput | ItemInput[]): Promise<void>;
    insert(items: ItemInput | ItemInput[], position: number): Promise<void>;
    remove(item: MenuObject): Promise<void>;
    /** The removed item's reference (see itemFromKind), or null. */
    removeAt(position: number): Promise<ItemReference | null>;
    items(): Promise<MenuObject[]>;
    /** The reference of the item with this menu id (see itemFromKind), or null. */
    get(id: string): Promise<ItemReference | null>;
    /** Shows the menu over a window (this page's when none is given), at `at` or at the pointer. */
    popup(at?: dpi.LogicalPosition | dpi.PhysicalPosition | dpi.Position | null, window?: { label: string } | string | null): Promise<void>;
  }

  interface Submenu extends Container {}
  class Submenu extends MenuItemBase {
    protected constructor(rid: number, id: string);
    static new(options: SubmenuOptions): Promise<Submenu>;
    text(): Promise<string>;
    setText(text: string): Promise<void>;
    isEnabled(): Promise<boolean>;
    setEnabled(enabled: boolean): Promise<void>;
    setIcon(icon: NativeIconName | image.ImageInput | null): Promise<void>;
    setAsWindowsMenuForNSApp(): Promise<void>;
    setAsHelpMenuForNSApp(): Promise<void>;
  }

  interface Menu extends Container {}
  class Menu extends MenuItemBase {
    protected constructor(rid: number, id: string);
    static new(options?: MenuOptions): Promise<Menu>;
    /** A new menu with the shell's default application menu. */
    static default(): Promise<Menu>;
    /** Installs the menu as the application's menu; answers the previous one as [rid, id], or null. */
    setAsAppMenu(): Promise<[number, string] | null>;
    /** Records the menu as a window's menu; answers the previous one as [rid, id], or null. */
    setAsWindowMenu(window?: { label: string } | string | null): Promise<[number, string] | null>;
  }

  /** The object for an item reference. */
  function itemFromKind(reference: ItemReference): MenuObject | Menu;
}

/** Well-known directories and path arithmetic. */
export declare namespace path {
  const BaseDirectory: {
    readonly Audio: 1;
    readonly Cache: 2;
    readonly Config: 3;
    readonly Data: 4;
    readonly LocalData: 5;
    readonly Document: 6;
    readonly Download: 7;
    readonly Picture: 8;
    readonly Public: 9;
    readonly Video: 10;
    readonly Resource: 11;
    readonly Temp: 12;
    readonly AppConfig: 13;
    readonly AppData: 14;
    readonly AppLocalData: 15;
    readonly AppCache: 16;
    readonly AppLog: 17;
    readonly Desktop: 18;
    readonly Executable: 19;
    readonly Font: 20;
    readonly Home: 21;
    readonly Runtime: 22;
    readonly Template: 23;
  };
  type BaseDirectory = (typeof BaseDirectory)[keyof typeof BaseDirectory];

  function appCacheDir(): Promise<string>;
  function appConfigDir(): Promise<string>;
  function appDataDir(): Promise<string>;
  function appLocalDataDir(): Promise<string>;
  function appLogDir(): Promise<string>;
  function audioDir(): Promise<string>;
  function cacheDir(): Promise<string>;
  function configDir(): Promise<string>;
  function dataDir(): Promise<string>;
  function desktopDir(): Promise<string>;
  function documentDir(): Promise<string>;
  function downloadDir(): Promise<string>;
  function executableDir(): Promise<string>;
  function fontDir(): Promise<string>;
  function homeDir(): Promise<string>;
  function localDataDir(): Promise<string>;
  function pictureDir(): Promise<string>;
  function publicDir(): Promise<string>;
  function resourceDir(): Promise<string>;
  function runtimeDir(): Promise<string>;
  function tempDir(): Promise<string>;
  function templateDir(): Promise<string>;
  function videoDir(): Promise<string>;
  /** A path inside the application's resources. */
  function resolveResource(resourcePath: string): Promise<string>;
  function basename(path: string, ext?: string): Promise<string>;
  function dirname(path: string): Promise<string>;
  function extname(path: string): Promise<string>;
  function isAbsolute(path: string): Promise<boolean>;
  function join(...paths: string[]): Promise<string>;
  function normalize(path: string): Promise<string>;
  function resolve(...paths: string[]): Promise<string>;
  /** The path separator, "/" (no call to the shell). */
  function sep(): string;
  /** The path-list delimiter, ":" (no call to the shell). */
  function delimiter(): string;
}

/** Tray icons. This shell has no tray: every call rejects with "plugin tray not found". */
export declare namespace tray {
  interface TrayIconOptions {
    id?: string;
    icon?: image.ImageInput;
    menu?: menu.Menu | menu.Submenu;
    tooltip?: string;
    title?: string;
    tempDirPath?: string;
    iconAsTemplate?: boolean;
    menuOnLeftClick?: boolean;
    showMenuOnLeftClick?: boolean;
    action?: (event: unknown) => void;
  }

  class TrayIcon extends core.Resource {
    protected constructor(rid: number, id: string);
    get id(): string;
    static new(options?: TrayIconOptions): Promise<TrayIcon>;
    static getById(id: string): Promise<TrayIcon | null>;
    static removeById(id: string): Promise<void>;
    setIcon(icon: image.ImageInput | null): Promise<void>;
    setMenu(menu: menu.Menu | menu.Submenu | null): Promise<void>;
    setTooltip(tooltip: string | null): Promise<void>;
    setTitle(title: string | null): Promise<void>;
    setVisible(visible: boolean): Promise<void>;
    setTempDirPath(path: string | null): Promise<void>;
    setIconAsTemplate(asTemplate: boolean): Promise<void>;
    setIconWithAsTemplate(icon: image.ImageInput | null, asTemplate: boolean): Promise<void>;
    setMenuOnLeftClick(onLeft: boolean): Promise<void>;
    setShowMenuOnLeftClick(onLeft: boolean): Promise<void>;
  }
}

/** The application's windows, addressed by label. */
export declare namespace window {
  const UserAttentionType: { readonly Critical: 1; readonly Informational: 2 };
  type UserAttentionType = (typeof UserAttentionType)[keyof typeof UserAttentionType];

  const ProgressBarStatus: {
    readonly None: 'none';
    readonly Normal: 'normal';
    readonly Indeterminate: 'indeterminate';
    readonly Paused: 'paused';
    readonly Error: 'error';
  };
  type ProgressBarStatus = (typeof ProgressBarStatus)[keyof typeof ProgressBarStatus];

  const Effect: {
    readonly AppearanceBased: 'appearanceBased';
    readonly Light: 'light';
    readonly Dark: 'dark';
    readonly MediumLight: 'mediumLight';
    readonly UltraDark: 'ultraDark';
    readonly Titlebar: 'titlebar';
    readonly Selection: 'selection';
    readonly Menu: 'menu';
    readonly Popover: 'popover';
    readonly Sidebar: 'sidebar';
    readonly HeaderView: 'headerView';
    readonly Sheet: 'sheet';
    readonly WindowBackground: 'windowBackground';
    readonly HudWindow: 'hudWindow';
    readonly FullScreenUI: 'fullScreenUI';
    readonly Tooltip: 'tooltip';
    readonly ContentBackground: 'contentBackground';
    readonly UnderWindowBackground: 'underWindowBackground';
    readonly UnderPageBackground: 'underPageBackground';
    readonly Mica: 'mica';
    readonly Blur: 'blur';
    readonly Acrylic: 'acrylic';
    readonly Tabbed: 'tabbed';
    readonly TabbedDark: 'tabbedDark';
    readonly TabbedLight: 'tabbedLight';
  };
  type Effect = (typeof Effect)[keyof typeof Effect];

  const EffectState: {
    readonly FollowsWindowActiveState: 'followsWindowActiveState';
    readonly Active: 'active';
    readonly Inactive: 'inactive';
  };
  type EffectState = (typeof EffectState)[keyof typeof EffectState];

  interface Effects {
    effects: Effect[];
    state?: EffectState;
    radius?: number;
    color?: Color;
  }

  type Theme = 'light' | 'dark';
  type TitleBarStyle = 'visible' | 'transparent' | 'overlay';
  type CursorIcon = string;
  type ResizeDirection =
    | 'East' | 'North' | 'NorthEast' | 'NorthWest' | 'South' | 'SouthEast' | 'SouthWest' | 'West';
  /** A color as [r, g, b], [r, g, b, a], {red, green, blue, alpha} or a CSS hex string. */
  type Color =
    | [number, number, number]
    | [number, number, number, number]
    | { red: number; green: number; blue: number; alpha: number }
    | string;

  interface ProgressBarState {
    status?: ProgressBarStatus;
    progress?: number;
  }

  interface SizeConstraints {
    minWidth?: number;
    minHeight?: number;
    maxWidth?: number;
    maxHeight?: number;
  }

  interface Monitor {
    name: string | null;
    scaleFactor: number;
    position: dpi.PhysicalPosition;
    size: dpi.PhysicalSize;
    workArea: { position: dpi.PhysicalPosition; size: dpi.PhysicalSize };
  }

  type SizeInput = dpi.LogicalSize | dpi.PhysicalSize | dpi.Size;
  type PositionInput = dpi.LogicalPosition | dpi.PhysicalPosition | dpi.Position;

  /** What a drag-and-drop handler receives as payload. */
  type DragDropEvent =
    | { type: 'enter'; paths: string[]; position: dpi.PhysicalPosition }
    | { type: 'over'; position: dpi.PhysicalPosition }
    | { type: 'drop'; paths: string[]; position: dpi.PhysicalPosition }
    | { type: 'leave' };

  interface ScaleFactorChanged {
    scaleFactor: number;
    size: { width: number; height: number };
  }

  /** Options of a new window; `parent` may be a window or its label. */
  interface WindowOptions {
    skip?: boolean;
    parent?: Window | string;
    [option: string]: unknown;
  }

  /** The event a close-requested handler receives. */
  class CloseRequestedEvent {
    constructor(event: event.Event<unknown>);
    event: event.EventName;
    id: number;
    /** Keeps the window: it is not destroyed after the handler. */
    preventDefault(): void;
    isPreventDefault(): boolean;
  }

  class Window {
    /** Creates a native window, unless `options.skip`; the outcome arrives as "orbel://created" or "orbel://error". */
    constructor(label: string, options?: WindowOptions);
    label: string;
    listeners: Record<string, Array<event.EventCallback<any>>>;

    static getByLabel(label: string): Promise<Window | null>;
    static getCurrent(): Window;
    static getAll(): Promise<Window[]>;
    static getFocusedWindow(): Promise<Window | null>;

    listen<T>(event: event.EventName, handler: event.EventCallback<T>): Promise<event.UnlistenFn>;
    once<T>(event: event.EventName, handler: event.EventCallback<T>): Promise<event.UnlistenFn>;
    emit<T>(event: string, payload?: T): Promise<void>;
    emitTo<T>(target: event.EventTarget | string, event: string, payload?: T): Promise<void>;

    scaleFactor(): Promise<number>;
    innerPosition(): Promise<dpi.PhysicalPosition>;
    outerPosition(): Promise<dpi.PhysicalPosition>;
    innerSize(): Promise<dpi.PhysicalSize>;
    outerSize(): Promise<dpi.PhysicalSize>;
    isFullscreen(): Promise<boolean>;
    isMinimized(): Promise<boolean>;
    isMaximized(): Promise<boolean>;
    isFocused(): Promise<boolean>;
    isDecorated(): Promise<boolean>;
    isResizable(): Promise<boolean>;
    isMaximizable(): Promise<boolean>;
    isMinimizable(): Promise<boolean>;
    isClosable(): Promise<boolean>;
    isVisible(): Promise<boolean>;
    isEnabled(): Promise<boolean>;
    isAlwaysOnTop(): Promise<boolean>;
    title(): Promise<string>;
    theme(): Promise<Theme | null>;
    activityName(): Promise<string>;
    sceneIdentifier(): Promise<string>;

    center(): Promise<void>;
    requestUserAttention(requestType: UserAttentionType | null): Promise<void>;
    setResizable(resizable: boolean): Promise<void>;
    setEnabled(enabled: boolean): Promise<void>;
    setMaximizable(maximizable: boolean): Promise<void>;
    setMinimizable(minimizable: boolean): Promise<void>;
    setClosable(closable: boolean): Promise<void>;
    setTitle(title: string): Promise<void>;
    maximize(): Promise<void>;
    unmaximize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    minimize(): Promise<void>;
    unminimize(): Promise<void>;
    show(): Promise<void>;
    hide(): Promise<void>;
    close(): Promise<void>;
    destroy(): Promise<void>;
    setDecorations(decorations: boolean): Promise<void>;
    setShadow(enable: boolean): Promise<void>;
    setEffects(effects: Effects): Promise<void>;
    clearEffects(): Promise<void>;
    setAlwaysOnTop(alwaysOnTop: boolean): Promise<void>;
    setAlwaysOnBottom(alwaysOnBottom: boolean): Promise<void>;
    setContentProtected(protected_: boolean): Promise<void>;
    setSize(size: SizeInput): Promise<void>;
    setMinSize(size?: SizeInput | null): Promise<void>;
    setMaxSize(size?: SizeInput | null): Promise<void>;
    setSizeConstraints(constraints: SizeConstraints | null | undefined): Promise<void>;
    setPosition(position: PositionInput): Promise<void>;
    setFullscreen(fullscreen: boolean): Promise<void>;
    setSimpleFullscreen(fullscreen: boolean): Promise<void>;
    setFocus(): Promise<void>;
    setFocusable(focusable: boolean): Promise<void>;
    setIcon(icon: image.ImageInput): Promise<void>;
    setSkipTaskbar(skip: boolean): Promise<void>;
    setCursorGrab(grab: boolean): Promise<void>;
    setCursorVisible(visible: boolean): Promise<void>;
    setCursorIcon(icon: CursorIcon): Promise<void>;
    setBackgroundColor(color: Color): Promise<void>;
    setCursorPosition(position: PositionInput): Promise<void>;
    setIgnoreCursorEvents(ignore: boolean): Promise<void>;
    startDragging(): Promise<void>;
    startResizeDragging(direction: ResizeDirection): Promise<void>;
    /** The count on the application's icon; none removes it. */
    setBadgeCount(count?: number): Promise<void>;
    setBadgeLabel(label?: string): Promise<void>;
    setOverlayIcon(icon?: image.ImageInput): Promise<void>;
    setProgressBar(state: ProgressBarState): Promise<void>;
    setVisibleOnAllWorkspaces(visible: boolean): Promise<void>;
    setTitleBarStyle(style: TitleBarStyle): Promise<void>;
    setTheme(theme?: Theme | null): Promise<void>;

    onResized(handler: event.EventCallback<dpi.PhysicalSize>): Promise<event.UnlistenFn>;
    onMoved(handler: event.EventCallback<dpi.PhysicalPosition>): Promise<event.UnlistenFn>;
    /** The handler may call preventDefault() to keep the window; otherwise it is destroyed afterwards. */
    onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<event.UnlistenFn>;
    onDragDropEvent(handler: event.EventCallback<DragDropEvent>): Promise<event.UnlistenFn>;
    onFocusChanged(handler: event.EventCallback<boolean>): Promise<event.UnlistenFn>;
    onScaleChanged(handler: event.EventCallback<ScaleFactorChanged>): Promise<event.UnlistenFn>;
    onThemeChanged(handler: event.EventCallback<Theme>): Promise<event.UnlistenFn>;
  }

  /** This page's window (no call to the shell). */
  function getCurrentWindow(): Window;
  function getAllWindows(): Promise<Window[]>;
  function availableMonitors(): Promise<Monitor[]>;
  function currentMonitor(): Promise<Monitor | null>;
  function primaryMonitor(): Promise<Monitor | null>;
  function monitorFromPoint(x: number, y: number): Promise<Monitor | null>;
  function cursorPosition(): Promise<dpi.PhysicalPosition>;

  const LogicalSize: typeof dpi.LogicalSize;
  type LogicalSize = dpi.LogicalSize;
  const PhysicalSize: typeof dpi.PhysicalSize;
  type PhysicalSize = dpi.PhysicalSize;
  const LogicalPosition: typeof dpi.LogicalPosition;
  type LogicalPosition = dpi.LogicalPosition;
  const PhysicalPosition: typeof dpi.PhysicalPosition;
  type PhysicalPosition = dpi.PhysicalPosition;
  const Size: typeof dpi.Size;
  type Size = dpi.Size;
  const Position: typeof dpi.Position;
  type Position = dpi.Position;
}

/** The webviews inside the windows. */
export declare namespace webview {
  interface WebviewOptions {
    skip?: boolean;
    [option: string]: unknown;
  }

  class Webview {
    /** Adds a webview to `window`, unless `options.skip`; the outcome arrives as "orbel://created" or "orbel://error". */
    constructor(window: window.Window | webviewWindow.WebviewWindow, label: string, options?: WebviewOptions);
    window: window.Window | webviewWindow.WebviewWindow;
    label: string;
    listeners: Record<string, Array<event.EventCallback<any>>>;

    static getByLabel(label: string): Promise<Webview | null>;
    static getCurrent(): Webview;
    static getAll(): Promise<Webview[]>;

    listen<T>(event: event.EventName, handler: event.EventCallback<T>): Promise<event.UnlistenFn>;
    once<T>(event: event.EventName, handler: event.EventCallback<T>): Promise<event.UnlistenFn>;
    emit<T>(event: string, payload?: T): Promise<void>;
    emitTo<T>(target: event.EventTarget | string, event: string, payload?: T): Promise<void>;

    position(): Promise<dpi.PhysicalPosition>;
    size(): Promise<dpi.PhysicalSize>;
    close(): Promise<void>;
    setSize(size: window.SizeInput): Promise<void>;
    setPosition(position: window.PositionInput): Promise<void>;
    setFocus(): Promise<void>;
    setAutoResize(autoResize: boolean): Promise<void>;
    hide(): Promise<void>;
    show(): Promise<void>;
    setZoom(scaleFactor: number): Promise<void>;
    reparent(window: window.Window | webviewWindow.WebviewWindow | string): Promise<void>;
    clearAllBrowsingData(): Promise<void>;
    setBackgroundColor(color: window.Color | null): Promise<void>;
    onDragDropEvent(handler: event.EventCallback<window.DragDropEvent>): Promise<event.UnlistenFn>;
  }

  /** This page's webview (no call to the shell). */
  function getCurrentWebview(): Webview;
  function getAllWebviews(): Promise<Webview[]>;
}

/** A window together with its one webview of the same label. */
export declare namespace webviewWindow {
  interface WebviewWindow
    extends Omit<window.Window, 'label' | 'listeners'>,
      Pick<webview.Webview, 'position' | 'size' | 'setAutoResize' | 'setZoom' | 'reparent' | 'clearAllBrowsingData'> {}
  class WebviewWindow {
    /** Creates a window with its webview, unless `options.skip`. */
    constructor(label: string, options?: window.WindowOptions);
    label: string;
    listeners: Record<string, Array<event.EventCallback<any>>>;

    static getByLabel(label: string): Promise<WebviewWindow | null>;
    static getCurrent(): WebviewWindow;
    static getAll(): Promise<WebviewWindow[]>;

    listen<T>(event: event.EventName, handler: event.EventCallback<T>): Promise<event.UnlistenFn>;
    once<T>(event: event.EventName, handler: event.EventCallback<T>): Promise<event.UnlistenFn>;
    /** Sets the color of the window, then of its webview. */
    setBackgroundColor(color: window.Color): Promise<void>;
  }

  /** This page's webview window (no call to the shell). */
  function getCurrentWebviewWindow(): WebviewWindow;
  function getAllWebviewWindows(): Promise<WebviewWindow[]>;
}

/**
 * Stand-ins for the bridge in a web app's own tests, without the shell (in Node or a
 * plain browser). They invoke nothing.
 */
export declare namespace mocks {
  interface MockIPCOptions {
    /** Serve listen, emit and unlisten of events in the page, so emits reach this page's listeners. */
    shouldMockEvents?: boolean;
  }

  /** Answers every invoke with `handler`'s value (a throw or rejection rejects the call). */
  function mockIPC(
    handler: (cmd: string, args: any, options?: core.InvokeOptions) => unknown,
    options?: MockIPCOptions,
  ): void;
  /** Makes `current` the label of this page's window and webview. */
  function mockWindows(current: string, ...additionalWindows: string[]): void;
  /** convertFileSrc as the bridge has it on the system `osName`. */
  function mockConvertFileSrc(osName: string): void;
  /** Removes the mocks again. */
  function clearMocks(): void;
}

/** The system clipboard. The hosted page may only write text. */
export declare namespace clipboardManager {
  function writeText(text: string, opts?: { label?: string }): Promise<void>;
  function readText(): Promise<string>;
  function writeHtml(html: string, altText?: string): Promise<void>;
  function readImage(): Promise<image.Image>;
  function writeImage(image: image.ImageInput): Promise<void>;
  function clear(): Promise<void>;
}

/** System notifications. */
export declare namespace notification {
  const ScheduleEvery: {
    readonly Year: 'year';
    readonly Month: 'month';
    readonly TwoWeeks: 'twoWeeks';
    readonly Week: 'week';
    readonly Day: 'day';
    readonly Hour: 'hour';
    readonly Minute: 'minute';
    readonly Second: 'second';
  };
  type ScheduleEvery = (typeof ScheduleEvery)[keyof typeof ScheduleEvery];

  const Importance: { readonly None: 0; readonly Min: 1; readonly Low: 2; readonly Default: 3; readonly High: 4 };
  type Importance = (typeof Importance)[keyof typeof Importance];

  const Visibility: { readonly Secret: -1; readonly Private: 0; readonly Public: 1 };
  type Visibility = (typeof Visibility)[keyof typeof Visibility];

  class Schedule {
    at: { date: Date; repeating: boolean; allowWhileIdle: boolean } | undefined;
    interval: { interval: ScheduleInterval; allowWhileIdle: boolean } | undefined;
    every: { interval: ScheduleEvery; count: number; allowWhileIdle: boolean } | undefined;
    static at(date: Date, repeating?: boolean, allowWhileIdle?: boolean): Schedule;
    static interval(interval: ScheduleInterval, allowWhileIdle?: boolean): Schedule;
    static every(kind: ScheduleEvery, count: number, allowWhileIdle?: boolean): Schedule;
  }

  interface ScheduleInterval {
    year?: number;
    month?: number;
    day?: number;
    weekday?: number;
    hour?: number;
    minute?: number;
    second?: number;
  }

  interface Attachment {
    id: string;
    url: string;
  }

  interface Options {
    id?: number;
    channelId?: string;
    title: string;
    body?: string;
    schedule?: Schedule;
    largeBody?: string;
    summary?: string;
    actionTypeId?: string;
    group?: string;
    groupSummary?: boolean;
    sound?: string;
    inboxLines?: string[];
    icon?: string;
    largeIcon?: string;
    iconColor?: string;
    attachments?: Attachment[];
    extra?: Record<string, unknown>;
    ongoing?: boolean;
    autoCancel?: boolean;
    silent?: boolean;
    visibility?: Visibility;
    number?: number;
  }

  interface Action {
    id: string;
    title: string;
    [option: string]: unknown;
  }

  interface ActionType {
    id: string;
    actions: Action[];
    [option: string]: unknown;
  }

  interface Channel {
    id: string;
    name: string;
    description?: string;
    sound?: string;
    lights?: boolean;
    lightColor?: string;
    vibration?: boolean;
    importance?: Importance;
    visibility?: Visibility;
  }

  function isPermissionGranted(): Promise<boolean>;
  function requestPermission(): Promise<NotificationPermission>;
  /** Shows a notification at once (not asynchronous). */
  function sendNotification(options: Options | string): void;
  function registerActionTypes(types: ActionType[]): Promise<void>;
  function pending(): Promise<unknown[]>;
  function cancel(notifications: number[]): Promise<void>;
  function cancelAll(): Promise<void>;
  function active(): Promise<unknown[]>;
  function removeActive(notifications: Array<{ id: number; tag?: string }>): Promise<void>;
  function removeAllActive(): Promise<void>;
  function createChannel(channel: Channel): Promise<void>;
  function removeChannel(id: string): Promise<void>;
  function channels(): Promise<Channel[]>;
  function onNotificationReceived(cb: (notification: Options) => void): Promise<core.PluginListener>;
  function onAction(cb: (notification: Options) => void): Promise<core.PluginListener>;
}

/** Links and files handed to other applications. */
export declare namespace opener {
  /** Opens a URL in its default application, or in the application named by `openWith`. */
  function openUrl(url: string | URL, openWith?: string): Promise<void>;
  function openPath(path: string, openWith?: string): Promise<void>;
  /** Shows the files in the file manager. */
  function revealItemInDir(paths: string | string[]): Promise<void>;
}

/** Ending or relaunching the application. */
export declare namespace process {
  /** Ends the application with `code` (0 when none is given). */
  function exit(code?: number): Promise<void>;
  function relaunch(): Promise<void>;
}

/** Checking for, downloading and installing a newer release. */
export declare namespace updater {
  interface CheckOptions {
    headers?: HeadersInit;
    timeout?: number;
    proxy?: string;
    target?: string;
    allowDowngrades?: boolean;
  }

  interface DownloadOptions {
    headers?: HeadersInit;
    timeout?: number;
  }

  type DownloadEvent =
    | { event: 'Started'; data: { contentLength?: number } }
    | { event: 'Progress'; data: { chunkLength: number } }
    | { event: 'Finished' };

  class Update extends core.Resource {
    constructor(metadata: {
      rid: number;
      currentVersion: string;
      version: string;
      date?: string;
      body?: string;
      rawJson: Record<string, unknown>;
    });
    available: boolean;
    currentVersion: string;
    version: string;
    date?: string;
    body?: string;
    rawJson: Record<string, unknown>;
    download(onEvent?: (progress: DownloadEvent) => void, options?: DownloadOptions): Promise<void>;
    /** Installs what download() fetched; rejects with "Update.install called before Update.download" before that. */
    install(): Promise<void>;
    downloadAndInstall(onEvent?: (progress: DownloadEvent) => void, options?: DownloadOptions): Promise<void>;
  }

  /** A newer release, or null. */
  function check(options?: CheckOptions): Promise<Update | null>;
}
