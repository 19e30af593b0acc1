// Carries invoke messages to the native side. The first choice is a POST on the "ipc"
// custom scheme; when such a request cannot be completed or its answer cannot be read,
// the page switches to the message channel for the rest of its life and sends the
// message again there. The launch's invoke key lives only in this closure.
(function () {
  const osName = __TEMPLATE_os_name__;
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__;
  const processIpcMessage = __RAW_process_ipc_message_fn__;
  const __ORBEL_INVOKE_KEY__ = __TEMPLATE_invoke_key__;
  let customProtocolIpcFailed = false;

  function plainHeaders(headers) {
    if (typeof Headers !== 'undefined' && headers instanceof Headers) {
      return Object.fromEntries(headers.entries());
    }
    return headers;
  }

  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0];
    switch (contentType) {
      case 'application/json':
        return response.json();
      case 'text/plain':
        return response.text();
      default:
        return response.arrayBuffer();
    }
  }

  // Each command's URL on the scheme, made once (for a bounded number of commands).
  const commandUrls = new Map();
  function commandUrl(cmd) {
    let url = commandUrls.get(cmd);
    if (url === undefined) {
      url = window.__ORBEL_INTERNALS__.convertFileSrc(cmd, 'ipc');
      if (commandUrls.size < 512) {
        commandUrls.set(cmd, url);
      }
    }
    return url;
  }

  function sendOverMessageChannel(message) {
    const options = Object.assign({}, message.options);
    if (options.headers !== undefined) {
      options.headers = plainHeaders(options.headers);
    }
    options.customProtocolIpcBlocked = customProtocolIpcFailed;
    const { data } = processIpcMessage({
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      options: options,
      payload: message.payload,
      __ORBEL_INVOKE_KEY__: __ORBEL_INVOKE_KEY__,
    });
    // The channel gives back the reason when it does not carry a message (one too large).
    const refusal = window.ipc.postMessage(data);
    if (typeof refusal === 'string') {
      window.__ORBEL_INTERNALS__.runCallback(message.error, refusal);
    }
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    if (customProtocolIpcFailed || (osName === 'android' && cmd !== fetchChannelDataCommand)) {
      sendOverMessageChannel(message);
      return;
    }
    const { contentType, data } = processIpcMessage(payload);
    const extraHeaders = options && options.headers;
    let headers;
    if (extraHeaders) {
      headers = new Headers(extraHeaders);
      headers.set('Content-Type', contentType);
      headers.set('Orbel-Callback', callback);
      headers.set('Orbel-Error', error);
      headers.set('Orbel-Invoke-Key', __ORBEL_INVOKE_KEY__);
    } else {
      headers = {
        'Content-Type': contentType,
        'Orbel-Callback': String(callback),
        'Orbel-Error': String(error),
        'Orbel-Invoke-Key': __ORBEL_INVOKE_KEY__,
      };
    }
    fetch(commandUrl(cmd), { method: 'POST', body: data, headers: headers })
      .then(function (response) {
        const target = response.headers.get('Orbel-Response') === 'ok' ? callback : error;
        return readBody(response).then(function (value) {
          return { target: target, value: value };
        });
      })
      .then(
        function (answer) {
          window.__ORBEL_INTERNALS__.runCallback(answer.target, answer.value);
        },
        function (e) {
          console.warn('IPC custom protocol failed, Orbel will now use the postMessage interface instead', e);
          customProtocolIpcFailed = true;
          sendIpcMessage(message);
        },
      );
  }

  Object.defineProperty(window.__ORBEL_INTERNALS__, 'postMessage', { value: sendIpcMessage });
})();
