'use strict';
// orbel-api.d.ts against the scripts themselves: every module declares exactly the
// members the script has, every class exactly its methods and static functions, and every
// enumeration the same names and values. (The sample page is type-checked by
// js_api_declarations_tsc.)
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { createApiPage } = require('./api_harness.js');

const source = process.env.KORVANDEL_SOURCE_DIR;
const ts = require(path.join(source, 'node_modules', 'typescript'));
const declarations = path.join(source, 'bridge', 'js', 'api', 'orbel-api.d.ts');

function declared() {
  const program = ts.createProgram([declarations], {
    strict: true,
    noEmit: true,
    lib: ['lib.es2022.d.ts', 'lib.dom.d.ts'],
    types: [],
  });
  const diagnostics = ts.getPreEmitDiagnostics(program).map((d) => ts.flattenDiagnosticMessageText(d.messageText, '\n'));
  assert.deepEqual(diagnostics, [], 'the declarations compile on their own');
  const checker = program.getTypeChecker();
  const file = program.getSourceFile(declarations);
  const exported = checker.getExportsOfModule(checker.getSymbolAtLocation(file));
  const namespace = checker.getDeclaredTypeOfSymbol(exported.find((symbol) => symbol.name === 'OrbelNamespace'));
  return { checker, file, modules: checker.getPropertiesOfType(namespace) };
}

const isMethod = (declaration) => ts.isMethodDeclaration(declaration) || ts.isMethodSignature(declaration);

// Function-valued data properties along a prototype chain, up to (not including) `stop`.
function functionsOf(object, stop) {
  const names = new Set();
  for (let o = object; o && o !== stop; o = Object.getPrototypeOf(o)) {
    for (const name of Object.getOwnPropertyNames(o)) {
      const descriptor = Object.getOwnPropertyDescriptor(o, name);
      if (name !== 'constructor' && typeof descriptor.value === 'function') names.add(name);
    }
  }
  return [...names].sort();
}

test('the declarations match the scripts, module by module', async (t) => {
  const { checker, file, modules } = declared();
  const page = createApiPage();
  const realm = page.run('({ object: Object.prototype, fn: Function.prototype })');
  assert.deepEqual(modules.map((m) => m.name).sort(), Object.keys(page.api).sort());

  for (const moduleSymbol of modules) {
    await t.test(moduleSymbol.name, () => {
      const runtime = page.api[moduleSymbol.name];
      const moduleType = checker.getTypeOfSymbolAtLocation(moduleSymbol, file);
      const members = checker.getPropertiesOfType(moduleType);
      assert.deepEqual(members.map((m) => m.name).sort(), Object.keys(runtime).sort(), 'module members');

      for (const member of members) {
        const value = runtime[member.name];
        const type = checker.getTypeOfSymbolAtLocation(member, file);
        const where = `${moduleSymbol.name}.${member.name}`;
        if (typeof value === 'function' && type.getConstructSignatures().length > 0) {
          const statics = checker.getPropertiesOfType(type)
            .filter((p) => p.name !== 'prototype' && checker.getTypeOfSymbolAtLocation(p, file).getCallSignatures().length > 0)
            .map((p) => p.name).sort();
          assert.deepEqual(statics, functionsOf(value, realm.fn), `${where}: static functions`);
          const instance = type.getConstructSignatures()[0].getReturnType();
          const methods = checker.getPropertiesOfType(instance)
            .filter((p) => (p.getDeclarations() || []).some(isMethod))
            .map((p) => p.name).sort();
          assert.deepEqual(methods, functionsOf(value.prototype, realm.object), `${where}: methods`);
        } else if (value !== null && typeof value === 'object') {
          const entries = checker.getPropertiesOfType(type).map((p) => {
            const literal = checker.getTypeOfSymbolAtLocation(p, file);
            return [p.name, literal.isLiteral() ? literal.value : '(not a literal)'];
          });
          assert.deepEqual(entries.sort(), Object.entries(value).sort(), `${where}: names and values`);
        } else {
          assert.equal(typeof value === 'function', type.getCallSignatures().length > 0, `${where}: a function`);
        }
      }
    });
  }
});
