// scripts/setup.sh installs the browser tests' npm packages by npm ci with TLS
// verification off: what authenticates each package is the sha512 hash that
// package-lock.json holds for it, which npm ci checks against the tarball it
// fetched. That holds only while every package entry has such a hash, and an
// address on the npm registry for npm ci to fetch it from.
//
// usage: node lockfile_test.js
'use strict';

const assert = require('node:assert/strict');
const {describe, it} = require('node:test');
const lock = require('./package-lock.json');

const registry = 'https://registry.npmjs.org/';
// one sha512 digest in Subresource Integrity form, and nothing beside it
const sha512 = /^sha512-[A-Za-z0-9+/]{86}==$/;

// what leaves a package of lockFile unauthenticated, one line an entry
function faults(lockFile) {
  if (!lockFile.packages) return ['no "packages" (lockfileVersion 2 or later) to check'];
  const found = [];
  for (const [where, entry] of Object.entries(lockFile.packages)) {
    // the project itself, whose files are the checkout's
    if (where === '') continue;
    if (!sha512.test(entry.integrity || '')) {
      found.push(`${where}: integrity ${entry.integrity} is not one sha512 digest`);
    }
    if (!(entry.resolved || '').startsWith(registry)) {
      found.push(`${where}: resolved ${entry.resolved} is not on ${registry}`);
    }
  }
  return found;
}

describe('package-lock.json', () => {
  it('gives every package a sha512 digest and an address on the npm registry', () => {
    assert.deepEqual(faults(lock), []);
  });

  // one sound entry of the lock file, each time with one thing wrong
  const [where, sound] = Object.entries(lock.packages).find(([name]) => name !== '');
  const broken = [
    ['no digest', {integrity: undefined}, /integrity undefined/],
    ['a sha1 digest', {integrity: 'sha1-2jmD9B5xUNs3d5uhHgTFDpQs8Tc='}, /integrity sha1-/],
    ['no address', {resolved: undefined}, /resolved undefined/],
    ['an address off the registry', {resolved: 'https://example.org/axe-core-4.14.1.tgz'},
     /resolved https:\/\/example\.org/],
    ['the registry over plain http', {resolved: sound.resolved.replace('https:', 'http:')},
     /resolved http:\/\/registry/],
    ['a git dependency', {resolved: 'git+ssh://git@example.org/axe-core.git#0123abc',
                          integrity: undefined}, /integrity undefined.*\n.*resolved git/],
  ];
  for (const [name, change, expected] of broken) {
    it(`finds a package with ${name}`, () => {
      const entry = Object.assign({}, sound, change);
      const found = faults({packages: {'': lock.packages[''], [where]: entry}});
      assert.match(found.join('\n'), expected);
      assert.ok(found.every((line) => line.startsWith(`${where}: `)), found.join('\n'));
    });
  }

  it('finds a lock file with no per-package entries (lockfileVersion 1)', () => {
    assert.notDeepEqual(faults({lockfileVersion: 1, dependencies: {}}), []);
  });
});
