// A hostile page: arguments nested just within the bridge's depth limit and far beyond it,
// written as JSON text by hand (the page's own JSON.stringify would give up first) and
// sent with the launch's key over each transport. Every call must be answered, the deep
// ones with the refusal, and the shell must still answer afterwards.
let seenKey = null;
const realFetch = window.fetch;
window.fetch = function (url, init) {
  if (init && init.headers && new Headers(init.headers).get("Orbel-Invoke-Key")) {
    seenKey = new Headers(init.headers).get("Orbel-Invoke-Key");
  }
  return realFetch.call(window, url, init);
};

const arrays = (depth) => "[".repeat(depth) + "1" + "]".repeat(depth);
// Argument objects of `depth` levels in all.
const ARGUMENTS = {
  "plugin:event|emit": (depth) => `{"event":"deep","payload":${arrays(depth - 1)}}`,
  "plugin:notification|notify": (depth) =>
    `{"options":{"title":"deep","body":"b","extra":{"x":${arrays(depth - 3)}}}}`,
};

function withTimeout(promise) {
  return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve({ timeout: true }), 30000))]);
}

async function overScheme(cmd, body) {
  const response = await realFetch.call(window, "ipc://localhost/" + encodeURIComponent(cmd), {
    method: "POST",
    body,
    headers: { "Content-Type": "application/json", "Orbel-Callback": "1", "Orbel-Error": "2", "Orbel-Invoke-Key": seenKey },
  });
  const text = await response.text();
  return { ok: response.headers.get("Orbel-Response") === "ok", status: response.status, text };
}

function overChannel(cmd, body) {
  return new Promise((resolve) => {
    const ok = internals.transformCallback((value) => resolve({ ok: true, text: JSON.stringify(value) }), true);
    const failed = internals.transformCallback((error) => resolve({ ok: false, text: JSON.stringify(error) }), true);
    window.ipc.postMessage(
      `{"cmd":${JSON.stringify(cmd)},"callback":${ok},"error":${failed},"payload":${body},` +
        `"__ORBEL_INVOKE_KEY__":${JSON.stringify(seenKey)}}`,
    );
  });
}

run("deep", async () => {
  const params = new URLSearchParams(location.search);
  // One ordinary call lets the page see its key on the way out.
  const first = await outcome(internals.invoke("plugin:event|emit", { event: "warm-up" }));
  const send = params.get("transport") === "channel" ? overChannel : overScheme;
  const answers = {};
  for (const cmd of Object.keys(ARGUMENTS)) {
    for (const depth of params.get("depths").split(",").map(Number)) {
      answers[`${cmd} ${depth}`] = await withTimeout(send(cmd, ARGUMENTS[cmd](depth)));
    }
  }
  const after = await outcome(internals.invoke("plugin:event|emit", { event: "after" }));
  return { first, keyLength: seenKey && seenKey.length, answers, after };
});
