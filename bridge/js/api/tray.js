// tray: icons in the system tray. This shell has no tray command set, so every call is
// answered with the set-not-found refusal; the module is here so that page code written
// for it loads.
const trayModule = (function () {
  const { invoke, Channel, Resource } = coreModule;
  const { transformImage } = imageModule;

  function menuReference(menu) {
    return menu ? [menu.rid, menu.kind] : null;
  }

  class TrayIcon extends Resource {
    #id;

    constructor(rid, id) {
      super(rid);
      this.#id = id;
    }

    get id() {
      return this.#id;
    }

    static async new(options) {
      const wire = { ...options };
      const handler = new Channel();
      if ('menu' in wire) wire.menu = menuReference(wire.menu);
      if ('icon' in wire) wire.icon = transformImage(wire.icon);
      if ('action' in wire) {
        if (wire.action) handler.onmessage = wire.action;
        delete wire.action;
      }
      const [rid, id] = await invoke('plugin:tray|new', { options: wire, handler });
      return new TrayIcon(rid, id);
    }

    static async getById(id) {
      const rid = await invoke('plugin:tray|get_by_id', { id });
      return rid === null || rid === undefined ? null : new TrayIcon(rid, id);
    }

    static async removeById(id) {
      return invoke('plugin:tray|remove_by_id', { id });
    }

    async setIcon(icon) {
      return invoke('plugin:tray|set_icon', { rid: this.rid, icon: transformImage(icon) });
    }

    async setMenu(menu) {
      return invoke('plugin:tray|set_menu', { rid: this.rid, menu: menuReference(menu) });
    }

    async setTooltip(tooltip) {
      return invoke('plugin:tray|set_tooltip', { rid: this.rid, tooltip });
    }

    async setTitle(title) {
      return invoke('plugin:tray|set_title', { rid: this.rid, title });
    }

    async setVisible(visible) {
      return invoke('plugin:tray|set_visible', { rid: this.rid, visible });
    }

    async setTempDirPath(path) {
      return invoke('plugin:tray|set_temp_dir_path', { rid: this.rid, path });
    }

    async setIconAsTemplate(asTemplate) {
      return invoke('plugin:tray|set_icon_as_template', { rid: this.rid, asTemplate });
    }

    async setIconWithAsTemplate(icon, asTemplate) {
      return invoke('plugin:tray|set_icon_with_as_template', {
        rid: this.rid,
        icon: transformImage(icon),
        asTemplate,
      });
    }

    async setMenuOnLeftClick(onLeft) {
      return invoke('plugin:tray|set_show_menu_on_left_click', { rid: this.rid, onLeft });
    }

    async setShowMenuOnLeftClick(onLeft) {
      return invoke('plugin:tray|set_show_menu_on_left_click', { rid: this.rid, onLeft });
    }
  }

  return Object.freeze({ TrayIcon });
})();
