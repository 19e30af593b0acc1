// window.__ORBEL__: the page-facing library over the bridge. This is the first part of the
// core bundle; the build puts bridge/js/channel.js right after the `const Channel =` at
// the end of this part (channel_end.js closes the statement), then every module of api/
// and bundle_tail.js. Each module is one function that is called at once and answers its
// frozen module object.
var __ORBEL_IIFE__ = (function () {
  'use strict';

  // Outside the shell (a web app's own unit tests in Node, for example) no bridge has made
  // the internals object; the mocks fill this one.
  if (!window.__ORBEL_INTERNALS__) {
    window.__ORBEL_INTERNALS__ = {};
  }

  // The bridge's page side of a channel (bridge/js/channel.js, one expression).
  const Channel =
