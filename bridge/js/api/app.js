// app: facts about the application and its packaging.
const appModule = (function () {
  const { invoke, addPluginListener } = coreModule;
  const { Image } = imageModule;

  const BundleType = Object.freeze({
    Nsis: 'nsis',
    Msi: 'msi',
    Deb: 'deb',
    Rpm: 'rpm',
    AppImage: 'appimage',
    App: 'app',
  });

  async function getVersion() {
    return invoke('plugin:app|version');
  }

  async function getName() {
    return invoke('plugin:app|name');
  }

  async function getIdentifier() {
    return invoke('plugin:app|identifier');
  }

  async function getOrbelVersion() {
    return invoke('plugin:app|orbel_version');
  }

  async function getBundleType() {
    return invoke('plugin:app|bundle_type');
  }

  async function show() {
    return invoke('plugin:app|app_show');
  }

  async function hide() {
    return invoke('plugin:app|app_hide');
  }

  async function setTheme(theme) {
    return invoke('plugin:app|set_app_theme', { theme });
  }

  async function setDockVisibility(visible) {
    return invoke('plugin:app|set_dock_visibility', { visible });
  }

  async function defaultWindowIcon() {
    const rid = await invoke('plugin:app|default_window_icon');
    return rid === null || rid === undefined ? null : new Image(rid);
  }

  async function fetchDataStoreIdentifiers() {
    return invoke('plugin:app|fetch_data_store_identifiers');
  }

  async function removeDataStore(uuid) {
    return invoke('plugin:app|remove_data_store', { uuid });
  }

  async function supportsMultipleWindows() {
    return invoke('plugin:app|supports_multiple_windows');
  }

  async function onBackButtonPress(handler) {
    return addPluginListener('app', 'back-button', handler);
  }

  return Object.freeze({
    getVersion,
    getName,
    getIdentifier,
    getOrbelVersion,
    getBundleType,
    show,
    hide,
    setTheme,
    setDockVisibility,
    defaultWindowIcon,
    fetchDataStoreIdentifiers,
    removeDataStore,
    supportsMultipleWindows,
    onBackButtonPress,
    BundleType,
  });
})();
