// Shared by the scenario pages: reporting, settling a call into {ok, value|error}, and
// the answers longer than the message channel's 10240-byte inline limit.
const report = (body) => fetch("/report", { method: "POST", body: JSON.stringify(body) });
const internals = window.__ORBEL_INTERNALS__;
const outcome = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));

// A string answer of 16384 characters or more with the characters a script literal must escape,
// and an array answer of 16384 numbers (read through JSON.parse on the message channel).
async function largeAnswers() {
  const piece = "q\"uote's \\back\\slash \u2028\u2029 \u{1F4CB} <\/script> ";
  let text = "";
  while (text.length < 16384) text += piece;
  const normalized = await outcome(internals.invoke("plugin:path|normalize", { path: text }));
  const pixels = Array.from({ length: 64 * 64 * 4 }, (_, i) => (i * 7) % 256);
  const made = await outcome(internals.invoke("plugin:image|new", { rgba: pixels, width: 64, height: 64 }));
  const back = made.ok ? await outcome(internals.invoke("plugin:image|rgba", { rid: made.value })) : made;
  return {
    string: { ok: normalized.ok, length: text.length, same: normalized.value === text, error: normalized.error },
    array: {
      ok: back.ok,
      length: pixels.length,
      same: back.ok && Array.isArray(back.value) && back.value.length === pixels.length && back.value.every((v, i) => v === pixels[i]),
      error: back.error,
    },
  };
}

function run(kind, main) {
  window.addEventListener("load", () => {
    if (!internals || typeof internals.invoke !== "function") {
      report({ kind: "no-bridge" });
      return;
    }
    main().then((body) => report({ kind, ...body }), (e) => report({ kind: "failed", error: String(e) }));
  });
}
