// The page side of a channel, one expression whose value is the Channel class. A channel
// is a persistent callback that receives {message, index} and finally {end: true, index}
// from the native side; messages reach onmessage in index order, and the callback is
// unregistered once every message before the end marker has been delivered.
(function () {
  const internals = window.__ORBEL_INTERNALS__;

  class Channel {
    #onmessage = () => {};
    #nextIndex = 0;
    #early = new Map();
    #endIndex = undefined;

    constructor(onmessage) {
      if (onmessage) {
        this.#onmessage = onmessage;
      }
      this.id = internals.transformCallback((delivery) => this.#receive(delivery), false);
    }

    #receive(delivery) {
      const index = delivery.index;
      if ('end' in delivery) {
        if (index === this.#nextIndex) {
          this.cleanupCallback();
        } else {
          this.#endIndex = index;
        }
        return;
      }
      if (index !== this.#nextIndex) {
        this.#early.set(index, delivery.message);
        return;
      }
      this.#onmessage(delivery.message);
      this.#nextIndex += 1;
      while (this.#early.has(this.#nextIndex)) {
        const message = this.#early.get(this.#nextIndex);
        this.#early.delete(this.#nextIndex);
        this.#onmessage(message);
        this.#nextIndex += 1;
      }
      if (this.#nextIndex === this.#endIndex) {
        this.cleanupCallback();
      }
    }

    cleanupCallback() {
      internals.unregisterCallback(this.id);
    }

    set onmessage(handler) {
      this.#onmessage = handler;
    }

    get onmessage() {
      return this.#onmessage;
    }

    __ORBEL_TO_IPC_KEY__() {
      return '__CHANNEL__:' + this.id;
    }

    toJSON() {
      return this.__ORBEL_TO_IPC_KEY__();
    }
  }

  return Channel;
})()
