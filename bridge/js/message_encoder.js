// Encodes an invoke payload: binary data and arrays travel as raw bytes, everything else
// as JSON with Map, Uint8Array, ArrayBuffer and objects that know their own wire form
// turned into plain JSON values.
function processIpcMessage(message) {
  if (message instanceof ArrayBuffer || ArrayBuffer.isView(message) || Array.isArray(message)) {
    return { contentType: 'application/octet-stream', data: message };
  }
  const data = JSON.stringify(message, function (_key, value) {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries());
    }
    if (value instanceof Uint8Array) {
      return Array.from(value);
    }
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value));
    }
    if (typeof value === 'object' && value !== null && '__ORBEL_TO_IPC_KEY__' in value) {
      return value.__ORBEL_TO_IPC_KEY__();
    }
    return value;
  });
  return { contentType: 'application/json', data: data };
}
