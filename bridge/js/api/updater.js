// window.__ORBEL__.updater: checking for, downloading and installing a newer release.
if ('__ORBEL__' in window) {
  var __ORBEL_PLUGIN_UPDATER__ = (function () {
    'use strict';
    const { invoke, Channel, Resource } = window.__ORBEL__.core;

    // The options as sent: their `headers` become [name, value] pairs, names lower-cased.
    function wireOptions(options) {
      const wire = { ...options };
      if (wire.headers) wire.headers = Array.from(new Headers(wire.headers).entries());
      return wire;
    }

    function progressChannel(onEvent) {
      const channel = new Channel();
      if (onEvent) channel.onmessage = onEvent;
      return channel;
    }

    // A newer release found by check(); download() keeps its bytes natively until
    // install() or close().
    class Update extends Resource {
      #downloaded;

      constructor(metadata) {
        super(metadata.rid);
        this.available = true;
        this.currentVersion = metadata.currentVersion;
        this.version = metadata.version;
        this.date = metadata.date;
        this.body = metadata.body;
        this.rawJson = metadata.rawJson;
      }

      async download(onEvent, options) {
        const rid = await invoke('plugin:updater|download', {
          onEvent: progressChannel(onEvent),
          rid: this.rid,
          ...wireOptions(options),
        });
        this.#downloaded = new Resource(rid);
      }

      async install() {
        if (!this.#downloaded) {
          throw 'Update.install called before Update.download';
        }
        await invoke('plugin:updater|install', { updateRid: this.rid, bytesRid: this.#downloaded.rid });
        this.#downloaded = undefined;
      }

      async downloadAndInstall(onEvent, options) {
        return invoke('plugin:updater|download_and_install', {
          onEvent: progressChannel(onEvent),
          rid: this.rid,
          ...wireOptions(options),
        });
      }

      async close() {
        if (this.#downloaded) {
          await this.#downloaded.close();
          this.#downloaded = undefined;
        }
        return super.close();
      }
    }

    async function check(options) {
      const metadata = await invoke('plugin:updater|check', wireOptions(options));
      return metadata ? new Update(metadata) : null;
    }

    return Object.freeze({ check, Update });
  })();
  Object.defineProperty(window.__ORBEL__, 'updater', { value: __ORBEL_PLUGIN_UPDATER__, enumerable: true });
}
