// path: the well-known directories and path arithmetic as the native side does it.
const pathModule = (function () {
  const { invoke } = coreModule;

  const BaseDirectory = Object.freeze({
    Audio: 1,
    Cache: 2,
    Config: 3,
    Data: 4,
    LocalData: 5,
    Document: 6,
    Download: 7,
    Picture: 8,
    Public: 9,
    Video: 10,
    Resource: 11,
    Temp: 12,
    AppConfig: 13,
    AppData: 14,
    AppLocalData: 15,
    AppCache: 16,
    AppLog: 17,
    Desktop: 18,
    Executable: 19,
    Font: 20,
    Home: 21,
    Runtime: 22,
    Template: 23,
  });

  function directory(base) {
    return async () => invoke('plugin:path|resolve_directory', { directory: base });
  }

  async function resolveResource(path) {
    return invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Resource, path });
  }

  async function basename(path, ext) {
    return invoke('plugin:path|basename', { path, ext });
  }

  async function dirname(path) {
    return invoke('plugin:path|dirname', { path });
  }

  async function extname(path) {
    return invoke('plugin:path|extname', { path });
  }

  async function isAbsolute(path) {
    return invoke('plugin:path|is_absolute', { path });
  }

  async function join(...paths) {
    return invoke('plugin:path|join', { paths });
  }

  async function normalize(path) {
    return invoke('plugin:path|normalize', { path });
  }

  async function resolve(...paths) {
    return invoke('plugin:path|resolve', { paths });
  }

  // The separators come with the bridge; nothing is asked.
  function sep() {
    return window.__ORBEL_INTERNALS__.plugins.path.sep;
  }

  function delimiter() {
    return window.__ORBEL_INTERNALS__.plugins.path.delimiter;
  }

  return Object.freeze({
    BaseDirectory,
    appCacheDir: directory(BaseDirectory.AppCache),
    appConfigDir: directory(BaseDirectory.AppConfig),
    appDataDir: directory(BaseDirectory.AppData),
    appLocalDataDir: directory(BaseDirectory.AppLocalData),
    appLogDir: directory(BaseDirectory.AppLog),
    audioDir: directory(BaseDirectory.Audio),
    cacheDir: directory(BaseDirectory.Cache),
    configDir: directory(BaseDirectory.Config),
    dataDir: directory(BaseDirectory.Data),
    desktopDir: directory(BaseDirectory.Desktop),
    documentDir: directory(BaseDirectory.Document),
    downloadDir: directory(BaseDirectory.Download),
    executableDir: directory(BaseDirectory.Executable),
    fontDir: directory(BaseDirectory.Font),
    homeDir: directory(BaseDirectory.Home),
    localDataDir: directory(BaseDirectory.LocalData),
    pictureDir: directory(BaseDirectory.Picture),
    publicDir: directory(BaseDirectory.Public),
    resourceDir: directory(BaseDirectory.Resource),
    runtimeDir: directory(BaseDirectory.Runtime),
    tempDir: directory(BaseDirectory.Temp),
    templateDir: directory(BaseDirectory.Template),
    videoDir: directory(BaseDirectory.Video),
    resolveResource,
    basename,
    dirname,
    extname,
    isAbsolute,
    join,
    normalize,
    resolve,
    sep,
    delimiter,
  });
})();
