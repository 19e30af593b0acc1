"use strict";
document.getElementById("origin").textContent = location.origin;
document.getElementById("secure").textContent = window.isSecureContext ? "yes" : "no";
document.getElementById("size").textContent = `${window.innerWidth} x ${window.innerHeight}`;
// The bridge's internals are in every page of the shell; the page-facing API comes later.
document.getElementById("bridge").textContent = window.__ORBEL_INTERNALS__ ? "installed" : "missing";
document.getElementById("api").textContent = window.__ORBEL__ ? "available" : "not yet built";
window.addEventListener("resize", () => {
  document.getElementById("size").textContent = `${window.innerWidth} x ${window.innerHeight}`;
});
// Tells the demo server that the page is up (the headless run takes its screenshot then).
window.addEventListener("load", () => {
  requestAnimationFrame(() =>
    fetch("/report", { method: "POST", body: JSON.stringify({ kind: "loaded", href: location.href }) }));
});
