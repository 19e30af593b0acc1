// Events of one window, webview or webview window (an object with `label` and a
// `listeners` table). "orbel://created" and "orbel://error" tell how the object's creation
// went; they stay in the page: listening to them registers a handler on the object, and
// emitting them calls those handlers with the event id -1.
const localEvents = ['orbel://created', 'orbel://error'];

function listenAt(object, kind, event, handler, once) {
  if (localEvents.includes(event)) {
    const handlers = object.listeners[event] || (object.listeners[event] = []);
    const remove = () => {
      const index = handlers.indexOf(entry);
      if (index !== -1) handlers.splice(index, 1);
    };
    const entry = once
      ? (eventData) => {
          remove();
          handler(eventData);
        }
      : handler;
    handlers.push(entry);
    return Promise.resolve(remove);
  }
  const listen = once ? eventModule.once : eventModule.listen;
  return listen(event, handler, { target: { kind, label: object.label } });
}

function emitLocally(object, event, payload) {
  for (const handler of [...(object.listeners[event] || [])]) {
    handler({ event, id: -1, payload });
  }
}

async function emitFrom(object, event, payload) {
  if (localEvents.includes(event)) {
    emitLocally(object, event, payload);
    return;
  }
  return eventModule.emit(event, payload);
}

async function emitToFrom(object, target, event, payload) {
  if (localEvents.includes(event)) {
    emitLocally(object, event, payload);
    return;
  }
  return eventModule.emitTo(target, event, payload);
}

// Tells the object's local handlers how its creation by `creating` (a promise) went.
function announceCreation(object, creating) {
  creating.then(
    () => emitFrom(object, 'orbel://created'),
    (error) => emitFrom(object, 'orbel://error', error),
  );
}

// A window (or webview window) object: its label and local handlers, and unless
// `options.skip` the native creation by `command`, with `parent` given as a label.
function initWindowObject(object, label, options, command) {
  object.label = label;
  object.listeners = Object.create(null);
  const opts = options || {};
  if (!opts.skip) {
    const parent = labelOf(opts.parent) ?? undefined;
    announceCreation(object, coreModule.invoke(command, { options: { ...opts, parent, label } }));
  }
}

// The four drag events of `object` (heard through its own listen) as one handler of
// {type: "enter" | "over" | "drop" | "leave", ...}; resolves with one function that
// removes all four.
async function listenToDragDrop(object, handler) {
  const { PhysicalPosition } = dpiModule;
  const { DRAG_ENTER, DRAG_OVER, DRAG_DROP, DRAG_LEAVE } = eventModule.OrbelEvent;
  const forward = (shape) => (event) => handler({ ...event, payload: shape(event.payload) });
  const removers = await Promise.all([
    object.listen(
      DRAG_ENTER,
      forward((p) => ({ type: 'enter', paths: p.paths, position: new PhysicalPosition(p.position) })),
    ),
    object.listen(DRAG_OVER, forward((p) => ({ type: 'over', position: new PhysicalPosition(p.position) }))),
    object.listen(
      DRAG_DROP,
      forward((p) => ({ type: 'drop', paths: p.paths, position: new PhysicalPosition(p.position) })),
    ),
    object.listen(DRAG_LEAVE, forward(() => ({ type: 'leave' }))),
  ]);
  return () => {
    for (const remove of removers) remove();
  };
}
