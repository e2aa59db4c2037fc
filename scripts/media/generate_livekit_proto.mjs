// Writes the LiveKit signalling messages as one .proto file, from the message definitions that
// the npm package @livekit/protocol carries (its generated JavaScript types hold every message's
// fields, field numbers and enums). Only the messages reachable from the signalling requests and
// responses and the data packet are written.
//
//   node generate_livekit_proto.mjs <folder holding node_modules> <out.proto> [go package]
import { createRequire } from 'node:module';
import { writeFileSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [installDir, outFile, goPackage = 'quenlo/sfu/livekitpb'] = process.argv.slice(2);
if (!installDir || !outFile) {
  console.error('usage: generate_livekit_proto.mjs <install dir> <out.proto> [go package]');
  process.exit(2);
}

const require = createRequire(resolve(installDir, 'package.json'));
const lk = await import(pathToFileURL(require.resolve('@livekit/protocol')).href);
const { proto3 } = await import(pathToFileURL(require.resolve('@bufbuild/protobuf')).href);

const ROOTS = ['SignalRequest', 'SignalResponse', 'DataPacket'];
const PACKAGE = 'livekit';

const SCALARS = {
  1: 'double', 2: 'float', 3: 'int64', 4: 'uint64', 5: 'int32', 6: 'fixed64', 7: 'fixed32',
  8: 'bool', 9: 'string', 12: 'bytes', 13: 'uint32', 15: 'sfixed32', 16: 'sfixed64',
  17: 'sint32', 18: 'sint64',
};
const WELL_KNOWN = {
  'google.protobuf.Timestamp': 'google/protobuf/timestamp.proto',
  'google.protobuf.Duration': 'google/protobuf/duration.proto',
  'google.protobuf.Empty': 'google/protobuf/empty.proto',
  'google.protobuf.Struct': 'google/protobuf/struct.proto',
};

// typeName -> { kind: 'message' | 'enum', type }
const types = new Map();
const imports = new Set();

function isEnumType(t) { return t && Array.isArray(t.values) && typeof t.typeName === 'string'; }

function visitMessage(type) {
  if (types.has(type.typeName)) return;
  if (WELL_KNOWN[type.typeName]) { imports.add(WELL_KNOWN[type.typeName]); return; }
  if (!type.typeName.startsWith(PACKAGE + '.')) throw new Error(`unexpected package of ${type.typeName}`);
  types.set(type.typeName, { kind: 'message', type });
  for (const f of type.fields.list()) visitField(f);
}

function visitEnum(type) {
  if (types.has(type.typeName)) return;
  types.set(type.typeName, { kind: 'enum', type });
}

function visitField(f) {
  if (f.kind === 'message') visitMessage(f.T);
  else if (f.kind === 'enum') visitEnum(f.T);
  else if (f.kind === 'map') {
    if (f.V.kind === 'message') visitMessage(f.V.T);
    else if (f.V.kind === 'enum') visitEnum(f.V.T);
  }
}

for (const name of ROOTS) {
  if (!lk[name]) throw new Error(`@livekit/protocol has no ${name}`);
  visitMessage(lk[name]);
}

// A nested type needs its parent message, even when nothing else refers to the parent.
for (let changed = true; changed;) {
  changed = false;
  for (const name of [...types.keys()]) {
    const parent = name.slice(0, name.lastIndexOf('.'));
    if (parent === PACKAGE || types.has(parent)) continue;
    const local = parent.slice(PACKAGE.length + 1).replaceAll('.', '_');
    if (!lk[local]) throw new Error(`parent ${parent} of ${name} not exported`);
    visitMessage(lk[local]);
    changed = true;
  }
}

function refName(t) { return '.' + t.typeName; }

function fieldType(f) {
  switch (f.kind) {
    case 'scalar': return SCALARS[f.T] ?? (() => { throw new Error(`scalar ${f.T}`); })();
    case 'enum': return refName(f.T);
    case 'message': return refName(f.T);
    case 'map': {
      const v = f.V.kind === 'scalar' ? SCALARS[f.V.T] : refName(f.V.T);
      return `map<${SCALARS[f.K]}, ${v}>`;
    }
  }
  throw new Error(`field kind ${f.kind}`);
}

function fieldLine(f, indent) {
  const packable = f.repeated && (f.kind === 'enum' || (f.kind === 'scalar' && f.T !== 9 && f.T !== 12));
  let label = '';
  if (f.kind !== 'map') {
    if (f.repeated) label = 'repeated ';
    else if (f.opt) label = 'optional ';
  }
  const opts = packable && !f.packed ? ' [packed = false]' : '';
  return `${indent}${label}${fieldType(f)} ${f.name} = ${f.no}${opts};`;
}

function children(parentName) {
  return [...types.keys()]
    .filter((n) => n.slice(0, n.lastIndexOf('.')) === parentName)
    .sort();
}

function emitEnum(type, indent, out) {
  const local = type.typeName.slice(type.typeName.lastIndexOf('.') + 1);
  out.push(`${indent}enum ${local} {`);
  const numbers = new Set();
  let aliased = false;
  for (const v of type.values) { if (numbers.has(v.no)) aliased = true; numbers.add(v.no); }
  if (aliased) out.push(`${indent}  option allow_alias = true;`);
  for (const v of type.values) out.push(`${indent}  ${v.name} = ${v.no};`);
  out.push(`${indent}}`);
}

function emitMessage(type, indent, out) {
  const local = type.typeName.slice(type.typeName.lastIndexOf('.') + 1);
  out.push(`${indent}message ${local} {`);
  const inner = indent + '  ';
  for (const child of children(type.typeName)) {
    const entry = types.get(child);
    if (entry.kind === 'enum') emitEnum(entry.type, inner, out);
    else emitMessage(entry.type, inner, out);
  }
  // Fields in number order; members of a real oneof are grouped where the first one stands.
  const fields = [...type.fields.list()].sort((a, b) => a.no - b.no);
  const done = new Set();
  for (const f of fields) {
    if (done.has(f)) continue;
    if (f.oneof && !f.opt) {
      const group = fields.filter((g) => g.oneof === f.oneof);
      out.push(`${inner}oneof ${f.oneof.name} {`);
      for (const g of group) { out.push(fieldLine(g, inner + '  ')); done.add(g); }
      out.push(`${inner}}`);
    } else {
      out.push(fieldLine(f, inner));
      done.add(f);
    }
  }
  out.push(`${indent}}`);
}

const out = [];
out.push('// Generated at build time from the npm package @livekit/protocol; do not edit.');
out.push('syntax = "proto3";');
out.push(`package ${PACKAGE};`);
out.push(`option go_package = "${goPackage}";`);
out.push('option optimize_for = LITE_RUNTIME;');
for (const i of [...imports].sort()) out.push(`import "${i}";`);
out.push('');
for (const name of children(PACKAGE)) {
  const entry = types.get(name);
  if (entry.kind === 'enum') emitEnum(entry.type, '', out);
  else emitMessage(entry.type, '', out);
  out.push('');
}

mkdirSync(dirname(resolve(outFile)), { recursive: true });
writeFileSync(outFile, out.join('\n'));
console.log(`wrote ${types.size} types to ${outFile}`);
