// The path separator and the path-list delimiter of the host, for page code that splits
// and joins paths on its own.
Object.defineProperty(window.__ORBEL_INTERNALS__.plugins, 'path', {
  value: { sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ },
});
