// image: images held natively as resources, and the rule by which every function that
// takes an image sends it.
const imageModule = (function () {
  const { invoke, Resource } = coreModule;

  class Image extends Resource {
    static async new(rgba, width, height) {
      return new Image(await invoke('plugin:image|new', { rgba, width, height }));
    }

    static async fromBytes(bytes) {
      return new Image(await invoke('plugin:image|from_bytes', { bytes }));
    }

    static async fromPath(path) {
      return new Image(await invoke('plugin:image|from_path', { path }));
    }

    async rgba() {
      return new Uint8Array(await invoke('plugin:image|rgba', { rid: this.rid }));
    }

    async size() {
      return invoke('plugin:image|size', { rid: this.rid });
    }
  }

  // An image argument: null for nothing, a path as it is, an Image by its id, anything else
  // (pixel data, bytes) unchanged for the bridge's encoder.
  function transformImage(image) {
    if (image === null || image === undefined) return null;
    if (typeof image === 'string') return image;
    if (image instanceof Image) return image.rid;
    return image;
  }

  return Object.freeze({ Image, transformImage });
})();
