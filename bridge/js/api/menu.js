// menu: native menus and their items, held as resources. Clicks on an item arrive on the
// channel made from its `action`.
const menuModule = (function () {
  const { invoke, Channel, Resource } = coreModule;
  const { transformImage } = imageModule;

  const NativeIcon = Object.freeze(
    Object.fromEntries(
      [
        'Add', 'Advanced', 'Bluetooth', 'Bookmarks', 'Caution', 'ColorPanel', 'ColumnView', 'Computer',
        'EnterFullScreen', 'Everyone', 'ExitFullScreen', 'FlowView', 'Folder', 'FolderBurnable', 'FolderSmart',
        'FollowLinkFreestanding', 'FontPanel', 'GoLeft', 'GoRight', 'Home', 'IChatTheater', 'IconView', 'Info',
        'InvalidDataFreestanding', 'LeftFacingTriangle', 'ListView', 'LockLocked', 'LockUnlocked',
        'MenuMixedState', 'MenuOnState', 'MobileMe', 'MultipleDocuments', 'Network', 'Path',
        'PreferencesGeneral', 'QuickLook', 'RefreshFreestanding', 'Refresh', 'Remove', 'RevealFreestanding',
        'RightFacingTriangle', 'Share', 'Slideshow', 'SmartBadge', 'StatusAvailable', 'StatusNone',
        'StatusPartiallyAvailable', 'StatusUnavailable', 'StopProgressFreestanding', 'StopProgress', 'TrashEmpty',
        'TrashFull', 'User', 'UserAccounts', 'UserGroup', 'UserGuest',
      ].map((name) => [name, name]),
    ),
  );

  // The wire form of an item that already exists.
  function reference(item) {
    return [item.rid, item.kind];
  }

  // Options as the native side reads them: icons by the image rule (the About item's
  // too), nested items as references or as options of their own. `actionKey` names where
  // an action's channel goes: the `handler` of a nested item; null for the top level,
  // whose channel is sent beside the options.
  function wireOptions(options, actionKey) {
    const out = { ...options };
    if ('action' in out) {
      if (actionKey && out.action) out[actionKey] = new Channel(out.action);
      delete out.action;
    }
    if ('icon' in out) out.icon = transformImage(out.icon);
    if (out.item && typeof out.item === 'object' && out.item.About && 'icon' in out.item.About) {
      out.item = { About: { ...out.item.About, icon: transformImage(out.item.About.icon) } };
    }
    if (Array.isArray(out.items)) out.items = out.items.map(wireItem);
    return out;
  }

  function wireItem(item) {
    return item instanceof MenuItemBase ? reference(item) : wireOptions(item, 'handler');
  }

  function wireItems(items) {
    return (Array.isArray(items) ? items : [items]).map(wireItem);
  }

  async function newMenu(Class, options) {
    const handler = new Channel(options && options.action ? options.action : undefined);
    const [rid, id] = await invoke('plugin:menu|new', {
      kind: Class.kind,
      options: options ? wireOptions(options, null) : options,
      handler,
    });
    return new Class(rid, id);
  }

  // What every menu object has: its resource id, its menu id and its kind.
  class MenuItemBase extends Resource {
    #id;

    constructor(rid, id) {
      super(rid);
      this.#id = id;
    }

    get id() {
      return this.#id;
    }

    get kind() {
      return this.constructor.kind;
    }
  }

  // A menu command about `item`, which is named by its id and kind.
  function call(item, command, args) {
    return invoke('plugin:menu|' + command, { rid: item.rid, kind: item.kind, ...args });
  }

  // The methods of the item kinds, shared by the classes that have them.
  const textMethods = {
    async text() {
      return call(this, 'text');
    },
    async setText(text) {
      return call(this, 'set_text', { text });
    },
  };
  const enabledMethods = {
    async isEnabled() {
      return call(this, 'is_enabled');
    },
    async setEnabled(enabled) {
      return call(this, 'set_enabled', { enabled });
    },
  };
  const acceleratorMethods = {
    async setAccelerator(accelerator) {
      return call(this, 'set_accelerator', { accelerator });
    },
  };
  const iconMethods = {
    async setIcon(icon) {
      return call(this, 'set_icon', { icon: transformImage(icon) });
    },
  };
  const containerMethods = {
    async append(items) {
      return call(this, 'append', { items: wireItems(items) });
    },
    async prepend(items) {
      return call(this, 'prepend', { items: wireItems(items) });
    },
    async insert(items, position) {
      return call(this, 'insert', { items: wireItems(items), position });
    },
    async remove(item) {
      return call(this, 'remove', { item: reference(item) });
    },
    async removeAt(position) {
      return call(this, 'remove_at', { position });
    },
    async items() {
      return (await call(this, 'items')).map(itemFromKind);
    },
    async get(id) {
      return call(this, 'get', { id });
    },
    async popup(at, window) {
      return call(this, 'popup', { window: labelOf(window), at: at ? positionArgument(at) : null });
    },
  };

  function withMethods(Class, ...groups) {
    for (const group of groups) {
      for (const name of Object.keys(group)) {
        Object.defineProperty(Class.prototype, name, { value: group[name], writable: true, configurable: true });
      }
    }
    return Class;
  }

  const MenuItem = withMethods(
    class MenuItem extends MenuItemBase {
      static kind = 'MenuItem';
      static new(options) {
        return newMenu(MenuItem, options);
      }
    },
    textMethods,
    enabledMethods,
    acceleratorMethods,
  );

  const CheckMenuItem = withMethods(
    class CheckMenuItem extends MenuItemBase {
      static kind = 'Check';
      static new(options) {
        return newMenu(CheckMenuItem, options);
      }
      async isChecked() {
        return invoke('plugin:menu|is_checked', { rid: this.rid });
      }
      async setChecked(checked) {
        return invoke('plugin:menu|set_checked', { rid: this.rid, checked });
      }
    },
    textMethods,
    enabledMethods,
    acceleratorMethods,
  );

  const IconMenuItem = withMethods(
    class IconMenuItem extends MenuItemBase {
      static kind = 'Icon';
      static new(options) {
        return newMenu(IconMenuItem, options);
      }
    },
    textMethods,
    enabledMethods,
    acceleratorMethods,
    iconMethods,
  );

  const PredefinedMenuItem = withMethods(
    class PredefinedMenuItem extends MenuItemBase {
      static kind = 'Predefined';
      static new(options) {
        return newMenu(PredefinedMenuItem, options);
      }
    },
    textMethods,
  );

  const Submenu = withMethods(
    class Submenu extends MenuItemBase {
      static kind = 'Submenu';
      static new(options) {
        return newMenu(Submenu, options);
      }
      async setAsWindowsMenuForNSApp() {
        return invoke('plugin:menu|set_as_windows_menu_for_nsapp', { rid: this.rid });
      }
      async setAsHelpMenuForNSApp() {
        return invoke('plugin:menu|set_as_help_menu_for_nsapp', { rid: this.rid });
      }
    },
    textMethods,
    enabledMethods,
    iconMethods,
    containerMethods,
  );

  const Menu = withMethods(
    class Menu extends MenuItemBase {
      static kind = 'Menu';
      static new(options) {
        return newMenu(Menu, options);
      }
      static async default() {
        const [rid, id] = await invoke('plugin:menu|create_default');
        return new Menu(rid, id);
      }
      async setAsAppMenu() {
        return invoke('plugin:menu|set_as_app_menu', { rid: this.rid });
      }
      async setAsWindowMenu(window) {
        return invoke('plugin:menu|set_as_window_menu', { rid: this.rid, window: labelOf(window) });
      }
    },
    containerMethods,
  );

  const classesByKind = { MenuItem, Check: CheckMenuItem, Icon: IconMenuItem, Predefined: PredefinedMenuItem, Submenu, Menu };

  // The object for an item reference [rid, id, kind].
  function itemFromKind([rid, id, kind]) {
    const Class = classesByKind[kind] || MenuItem;
    return new Class(rid, id);
  }

  return Object.freeze({
    MenuItem,
    CheckMenuItem,
    IconMenuItem,
    PredefinedMenuItem,
    Submenu,
    Menu,
    NativeIcon,
    itemFromKind,
  });
})();
