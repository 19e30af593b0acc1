// core: the bridge's entry points, the Channel and Resource classes, and listeners that a
// command set reports to over a channel.
const coreModule = (function () {
  // The member that the bridge's encoder calls to get an object's wire form.
  const SERIALIZE_TO_IPC_FN = '__ORBEL_TO_IPC_KEY__';

  // The internals object is read at every call, so that mocks installed later take effect.
  function internals() {
    return window.__ORBEL_INTERNALS__;
  }

  async function invoke(cmd, args = {}, options) {
    return internals().invoke(cmd, args, options);
  }

  function transformCallback(callback, once = false) {
    return internals().transformCallback(callback, once);
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return internals().convertFileSrc(filePath, protocol);
  }

  function isOrbel() {
    return !!globalThis.isOrbel;
  }

  // A native object that the page holds by id; close() releases it.
  class Resource {
    #rid;

    constructor(rid) {
      this.#rid = rid;
    }

    get rid() {
      return this.#rid;
    }

    async close() {
      return invoke('plugin:resources|close', { rid: this.rid });
    }
  }

  class PluginListener {
    constructor(plugin, event, channelId) {
      this.plugin = plugin;
      this.event = event;
      this.channelId = channelId;
    }

    async unregister() {
      return invoke('plugin:' + this.plugin + '|remove_listener', {
        event: this.event,
        channelId: this.channelId,
      });
    }
  }

  // Registers `cb` for `event` of a command set. Sets that name the command in camel case
  // are asked only after the snake-case name has been refused.
  async function addPluginListener(plugin, event, cb) {
    const handler = new Channel(cb);
    try {
      await invoke('plugin:' + plugin + '|register_listener', { event, handler });
    } catch {
      await invoke('plugin:' + plugin + '|registerListener', { event, handler });
    }
    return new PluginListener(plugin, event, handler.id);
  }

  async function checkPermissions(plugin) {
    return invoke('plugin:' + plugin + '|check_permissions');
  }

  async function requestPermissions(plugin) {
    return invoke('plugin:' + plugin + '|request_permissions');
  }

  return Object.freeze({
    invoke,
    transformCallback,
    convertFileSrc,
    isOrbel,
    Channel,
    Resource,
    SERIALIZE_TO_IPC_FN,
    checkPermissions,
    requestPermissions,
    addPluginListener,
    PluginListener,
  });
})();

// The label of a window or webview given as an object or as its label; null for none.
function labelOf(target) {
  if (target === null || target === undefined) return null;
  return typeof target === 'string' ? target : target.label;
}
