// window.Notification for pages: the web platform's notification calls become native
// notifications through plugin:notification|notify. The permission is what the native
// side answers; pages cannot assign it.
(function () {
  let permissionSettable = false;
  let permissionValue = 'default';
  const isWindows = __TEMPLATE_windows__;

  function invoke(cmd, args) {
    return window.__ORBEL_INTERNALS__.invoke(cmd, args);
  }

  function setPermission(value) {
    permissionSettable = true;
    try {
      window.Notification.permission = value;
    } finally {
      permissionSettable = false;
    }
  }

  window.Notification = function (title, options) {
    const opts = options || {};
    opts.title = title;
    Object.freeze(opts);
    invoke('plugin:notification|notify', { options: opts }).catch(function () {});
  };

  window.Notification.requestPermission = async function () {
    const response = await invoke('plugin:notification|request_permission');
    setPermission(response === 'prompt' || response === 'prompt-with-rationale' ? 'default' : response);
    return response;
  };

  Object.defineProperty(window.Notification, 'permission', {
    enumerable: true,
    get: function () {
      return permissionValue;
    },
    set: function (value) {
      if (!permissionSettable) throw new Error('Readonly property');
      permissionValue = value;
    },
  });

  if (permissionValue === 'default' && !isWindows) {
    invoke('plugin:notification|is_permission_granted').then(
      function (granted) {
        setPermission(granted === null ? 'default' : granted ? 'granted' : 'denied');
      },
      function () {}
    );
  } else {
    setPermission(permissionValue === 'granted' ? 'granted' : 'denied');
  }
})();
