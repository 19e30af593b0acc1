// window: the application's windows. A Window is addressed by its label; its methods are
// the window command set's commands, named in camel case.
const windowModule = (function () {
  const { invoke } = coreModule;
  const { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position } = dpiModule;
  const { transformImage } = imageModule;

  const UserAttentionType = Object.freeze({ Critical: 1, Informational: 2 });

  const ProgressBarStatus = Object.freeze({
    None: 'none',
    Normal: 'normal',
    Indeterminate: 'indeterminate',
    Paused: 'paused',
    Error: 'error',
  });

  // Window effects: the materials of macOS visual effect views, then the backdrops of
  // other systems.
  const Effect = Object.freeze({
    AppearanceBased: 'appearanceBased',
    Light: 'light',
    Dark: 'dark',
    MediumLight: 'mediumLight',
    UltraDark: 'ultraDark',
    Titlebar: 'titlebar',
    Selection: 'selection',
    Menu: 'menu',
    Popover: 'popover',
    Sidebar: 'sidebar',
    HeaderView: 'headerView',
    Sheet: 'sheet',
    WindowBackground: 'windowBackground',
    HudWindow: 'hudWindow',
    FullScreenUI: 'fullScreenUI',
    Tooltip: 'tooltip',
    ContentBackground: 'contentBackground',
    UnderWindowBackground: 'underWindowBackground',
    UnderPageBackground: 'underPageBackground',
    Mica: 'mica',
    Blur: 'blur',
    Acrylic: 'acrylic',
    Tabbed: 'tabbed',
    TabbedDark: 'tabbedDark',
    TabbedLight: 'tabbedLight',
  });

  const EffectState = Object.freeze({
    FollowsWindowActiveState: 'followsWindowActiveState',
    Active: 'active',
    Inactive: 'inactive',
  });

  // The event a close-requested handler receives; unless the handler prevents it, the
  // window is destroyed once the handler is done.
  class CloseRequestedEvent {
    #prevented = false;

    constructor(event) {
      this.event = event.event;
      this.id = event.id;
    }

    preventDefault() {
      this.#prevented = true;
    }

    isPreventDefault() {
      return this.#prevented;
    }
  }

  function monitorFrom(m) {
    if (m === null || m === undefined) return null;
    return {
      name: m.name,
      scaleFactor: m.scaleFactor,
      position: new PhysicalPosition(m.position),
      size: new PhysicalSize(m.size),
      workArea: {
        position: new PhysicalPosition(m.workArea.position),
        size: new PhysicalSize(m.workArea.size),
      },
    };
  }

  function getCurrentWindow() {
    return new Window(window.__ORBEL_INTERNALS__.metadata.currentWindow.label, { skip: true });
  }

  async function getAllWindows() {
    const labels = await invoke('plugin:window|get_all_windows');
    return labels.map((label) => new Window(label, { skip: true }));
  }

  async function availableMonitors() {
    return (await invoke('plugin:window|available_monitors')).map(monitorFrom);
  }

  async function currentMonitor() {
    return monitorFrom(await invoke('plugin:window|current_monitor'));
  }

  async function primaryMonitor() {
    return monitorFrom(await invoke('plugin:window|primary_monitor'));
  }

  async function monitorFromPoint(x, y) {
    return monitorFrom(await invoke('plugin:window|monitor_from_point', { x, y }));
  }

  async function cursorPosition() {
    return new PhysicalPosition(await invoke('plugin:window|cursor_position'));
  }

  class Window {
    constructor(label, options = {}) {
      initWindowObject(this, label, options, 'plugin:window|create');
    }

    static async getByLabel(label) {
      return (await getAllWindows()).find((w) => w.label === label) || null;
    }

    static getCurrent() {
      return getCurrentWindow();
    }

    static async getAll() {
      return getAllWindows();
    }

    static async getFocusedWindow() {
      for (const w of await getAllWindows()) {
        if (await w.isFocused()) return w;
      }
      return null;
    }

    async listen(event, handler) {
      return listenAt(this, 'Window', event, handler, false);
    }

    async once(event, handler) {
      return listenAt(this, 'Window', event, handler, true);
    }

    async emit(event, payload) {
      return emitFrom(this, event, payload);
    }

    async emitTo(target, event, payload) {
      return emitToFrom(this, target, event, payload);
    }

    async requestUserAttention(requestType) {
      const value =
        requestType === null || requestType === undefined
          ? null
          : { type: requestType === UserAttentionType.Critical ? 'Critical' : 'Informational' };
      return invoke('plugin:window|request_user_attention', { label: this.label, value });
    }

    async clearEffects() {
      return invoke('plugin:window|set_effects', { label: this.label, value: null });
    }

    async setSizeConstraints(constraints) {
      const logical = (value) => (value === null || value === undefined ? null : { Logical: value });
      const c = constraints || {};
      return invoke('plugin:window|set_size_constraints', {
        label: this.label,
        value: {
          minWidth: logical(c.minWidth),
          minHeight: logical(c.minHeight),
          maxWidth: logical(c.maxWidth),
          maxHeight: logical(c.maxHeight),
        },
      });
    }

    async setBackgroundColor(color) {
      return invoke('plugin:window|set_background_color', { color });
    }

    async onResized(handler) {
      return this.listen(eventModule.OrbelEvent.WINDOW_RESIZED, (event) =>
        handler({ ...event, payload: new PhysicalSize(event.payload) }),
      );
    }

    async onMoved(handler) {
      return this.listen(eventModule.OrbelEvent.WINDOW_MOVED, (event) =>
        handler({ ...event, payload: new PhysicalPosition(event.payload) }),
      );
    }

    async onCloseRequested(handler) {
      return this.listen(eventModule.OrbelEvent.WINDOW_CLOSE_REQUESTED, async (event) => {
        const request = new CloseRequestedEvent(event);
        await handler(request);
        if (!request.isPreventDefault()) {
          await this.destroy();
        }
      });
    }

    async onDragDropEvent(handler) {
      return listenToDragDrop(this, handler);
    }

    async onFocusChanged(handler) {
      const { WINDOW_FOCUS, WINDOW_BLUR } = eventModule.OrbelEvent;
      const removers = await Promise.all([
        this.listen(WINDOW_FOCUS, (event) => handler({ ...event, payload: true })),
        this.listen(WINDOW_BLUR, (event) => handler({ ...event, payload: false })),
      ]);
      return () => {
        for (const remove of removers) remove();
      };
    }

    async onScaleChanged(handler) {
      return this.listen(eventModule.OrbelEvent.WINDOW_SCALE_FACTOR_CHANGED, handler);
    }

    async onThemeChanged(handler) {
      return this.listen(eventModule.OrbelEvent.WINDOW_THEME_CHANGED, handler);
    }
  }

  // The methods that follow the naming rule: `setAlwaysOnTop(value)` invokes
  // "plugin:window|set_always_on_top" with {label, value}, `center()` "plugin:window|center"
  // with {label}. `result` shapes the answer, `argument` the value sent.
  const physicalPosition = (value) => new PhysicalPosition(value);
  const physicalSize = (value) => new PhysicalSize(value);
  const optionalSize = (size) => (size ? sizeArgument(size) : null);
  const ruleMethods = {
    query: [
      'scaleFactor', 'isFullscreen', 'isMinimized', 'isMaximized', 'isFocused', 'isDecorated', 'isResizable',
      'isMaximizable', 'isMinimizable', 'isClosable', 'isVisible', 'isEnabled', 'isAlwaysOnTop', 'title', 'theme',
      'activityName', 'sceneIdentifier', 'center', 'maximize', 'unmaximize', 'toggleMaximize', 'minimize',
      'unminimize', 'show', 'hide', 'close', 'destroy', 'setFocus', 'startDragging',
    ],
    position: ['innerPosition', 'outerPosition'],
    size: ['innerSize', 'outerSize'],
    value: [
      'setResizable', 'setEnabled', 'setMaximizable', 'setMinimizable', 'setClosable', 'setTitle',
      'setDecorations', 'setShadow', 'setEffects', 'setAlwaysOnTop', 'setAlwaysOnBottom', 'setContentProtected',
      'setFullscreen', 'setSimpleFullscreen', 'setFocusable', 'setSkipTaskbar', 'setCursorGrab',
      'setCursorVisible', 'setCursorIcon', 'setIgnoreCursorEvents', 'startResizeDragging', 'setBadgeCount',
      'setBadgeLabel', 'setProgressBar', 'setVisibleOnAllWorkspaces', 'setTitleBarStyle', 'setTheme',
    ],
    sizeValue: ['setSize'],
    optionalSizeValue: ['setMinSize', 'setMaxSize'],
    positionValue: ['setPosition', 'setCursorPosition'],
    imageValue: ['setIcon', 'setOverlayIcon'],
  };
  const argumentOf = {
    value: (value) => value,
    sizeValue: sizeArgument,
    optionalSizeValue: optionalSize,
    positionValue: positionArgument,
    imageValue: transformImage,
  };
  const resultOf = { query: (value) => value, position: physicalPosition, size: physicalSize };

  function commandName(method) {
    return 'plugin:window|' + method.replace(/[A-Z]/g, (letter) => '_' + letter.toLowerCase());
  }

  function define(name, method) {
    Object.defineProperty(method, 'name', { value: name });
    Object.defineProperty(Window.prototype, name, { value: method, writable: true, configurable: true });
  }

  for (const [group, names] of Object.entries(ruleMethods)) {
    for (const name of names) {
      const command = commandName(name);
      if (group in resultOf) {
        const shape = resultOf[group];
        define(name, async function () {
          return shape(await invoke(command, { label: this.label }));
        });
      } else {
        const wire = argumentOf[group];
        define(name, async function (value) {
          return invoke(command, { label: this.label, value: wire(value) });
        });
      }
    }
  }

  return Object.freeze({
    Window,
    CloseRequestedEvent,
    getCurrentWindow,
    getAllWindows,
    availableMonitors,
    currentMonitor,
    primaryMonitor,
    monitorFromPoint,
    cursorPosition,
    LogicalSize,
    PhysicalSize,
    LogicalPosition,
    PhysicalPosition,
    Size,
    Position,
    UserAttentionType,
    ProgressBarStatus,
    Effect,
    EffectState,
  });
})();
