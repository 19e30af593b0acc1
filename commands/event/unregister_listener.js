// unregisterListener(event, eventId): drops the handler of listener `eventId` of `event`
// from the callback registry. The listener record stays; a missing id throws.
function (event, eventId) {
  const listeners = window.__internal_unstable_listeners_object_id__;
  if (!listeners) {
    return;
  }
  const records = listeners[event];
  if (!records) {
    return;
  }
  const record = records[eventId];
  window.__ORBEL_INTERNALS__.unregisterCallback(record.handlerId);
}
