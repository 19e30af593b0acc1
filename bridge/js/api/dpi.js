// dpi: positions and sizes in logical or physical pixels. The plain classes travel as
// {x, y} or {width, height}; Position and Size travel wrapped in the name of their unit,
// {"Logical": {...}} or {"Physical": {...}}.
const dpiModule = (function () {
  const { SERIALIZE_TO_IPC_FN } = coreModule;

  // The fields of a plain form (own or wrapped in `type`) or of two numbers.
  function fieldsOf(type, names, args) {
    if (args.length === 1 && args[0] !== null && typeof args[0] === 'object') {
      const object = type in args[0] ? args[0][type] : args[0];
      return [object[names[0]], object[names[1]]];
    }
    return [args[0], args[1]];
  }

  class LogicalSize {
    type = 'Logical';

    constructor(...args) {
      [this.width, this.height] = fieldsOf('Logical', ['width', 'height'], args);
    }

    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { width: this.width, height: this.height };
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]();
    }
  }

  class PhysicalSize {
    type = 'Physical';

    constructor(...args) {
      [this.width, this.height] = fieldsOf('Physical', ['width', 'height'], args);
    }

    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { width: this.width, height: this.height };
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]();
    }
  }

  class LogicalPosition {
    type = 'Logical';

    constructor(...args) {
      [this.x, this.y] = fieldsOf('Logical', ['x', 'y'], args);
    }

    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { x: this.x, y: this.y };
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]();
    }
  }

  class PhysicalPosition {
    type = 'Physical';

    constructor(...args) {
      [this.x, this.y] = fieldsOf('Physical', ['x', 'y'], args);
    }

    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { x: this.x, y: this.y };
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]();
    }
  }

  // The logical or physical value inside a Size or Position, from an instance of one of
  // the two classes or from the wrapped form.
  function unitValue(value, Logical, Physical, what) {
    if (value instanceof Logical || value instanceof Physical) return value;
    if (value !== null && typeof value === 'object') {
      if ('Logical' in value) return new Logical(value.Logical);
      if ('Physical' in value) return new Physical(value.Physical);
    }
    throw new TypeError('expected a Logical' + what + ' or a Physical' + what);
  }

  class Size {
    constructor(size) {
      this.size = unitValue(size, LogicalSize, PhysicalSize, 'Size');
    }

    toLogical(scaleFactor) {
      return this.size instanceof LogicalSize ? this.size : this.size.toLogical(scaleFactor);
    }

    toPhysical(scaleFactor) {
      return this.size instanceof PhysicalSize ? this.size : this.size.toPhysical(scaleFactor);
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { [this.size.type]: { width: this.size.width, height: this.size.height } };
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]();
    }
  }

  class Position {
    constructor(position) {
      this.position = unitValue(position, LogicalPosition, PhysicalPosition, 'Position');
    }

    toLogical(scaleFactor) {
      return this.position instanceof LogicalPosition ? this.position : this.position.toLogical(scaleFactor);
    }

    toPhysical(scaleFactor) {
      return this.position instanceof PhysicalPosition ? this.position : this.position.toPhysical(scaleFactor);
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { [this.position.type]: { x: this.position.x, y: this.position.y } };
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]();
    }
  }

  return Object.freeze({
    LogicalSize,
    PhysicalSize,
    LogicalPosition,
    PhysicalPosition,
    Size,
    Position,
  });
})();

// Wraps a size or position argument for a command: a Size or Position stays, anything
// else is wrapped.
function sizeArgument(size) {
  return size instanceof dpiModule.Size ? size : new dpiModule.Size(size);
}

function positionArgument(position) {
  return position instanceof dpiModule.Position ? position : new dpiModule.Position(position);
}
