// Every node package the suite installs (package-lock.json) allows the node
// that Debian 12 ships, which `make` installs: a newer node elsewhere on a
// machine must not hide a package that needs one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kDebianNode = '18.20.4';
const kSource = process.env.COLONY_SOURCE ?? join(dirname(fileURLToPath(import.meta.url)), '..');

// [major, minor, patch]; a part left out or written x is null.
function parts(version) {
  const match = /^v?(\d+|x|\*)(?:\.(\d+|x|\*))?(?:\.(\d+|x|\*))?(?:-[\w.]+)?$/.exec(version);
  if (!match) throw new Error(`not a version: '${version}'`);
  return match.slice(1, 4).map(p => (p === undefined || p === 'x' || p === '*' ? null : Number(p)));
}

function compare(a, b) {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] - b[i];
  return 0;
}

// Whether version ([major, minor, patch]) meets one comparator: >=1.2.3,
// <2, ^18.18.0, ~1.2, 1.x, *.
function meets(version, comparator) {
  const [, operator, rest] = /^(>=|<=|>|<|=|\^|~)?(.*)$/.exec(comparator);
  const wanted = parts(rest || '*');
  const known = wanted.findIndex(p => p === null);
  const given = known === -1 ? 3 : known;
  const low = wanted.map(p => p ?? 0);
  // The first version past the range that ^, ~ or a partial version allow.
  const past = width => {
    const next = low.slice(0, width).concat([0, 0, 0]).slice(0, 3);
    if (width > 0) next[width - 1] += 1;
    return next;
  };
  switch (operator) {
    case '>=': return compare(version, low) >= 0;
    case '>': return given === 3 ? compare(version, low) > 0 : given > 0 && compare(version, past(given)) >= 0;
    case '<': return compare(version, low) < 0;
    case '<=': return given === 3 ? compare(version, low) <= 0 : compare(version, past(given)) < 0;
    case '^': {
      const first = low.findIndex(p => p !== 0);
      const width = Math.min(first === -1 ? given : first + 1, given);
      return compare(version, low) >= 0 && (width === 0 || compare(version, past(width)) < 0);
    }
    case '~':
      return compare(version, low) >= 0 && (given === 0 || compare(version, past(Math.min(given, 2))) < 0);
    default:
      return compare(version, low) >= 0 && (given === 0 || compare(version, past(given)) < 0);
  }
}

// npm's ranges: comparator sets joined by ||, each its comparators apart.
function allows(range, version) {
  const v = parts(version);
  return range.split('||').some(set => {
    const comparators = set.trim().replace(/(>=|<=|>|<|=|\^|~)\s+/g, '$1').split(/\s+/).filter(Boolean);
    return comparators.every(c => meets(v, c));
  });
}

test('the ranges are read as npm reads them', () => {
  const cases = [
    ['>=18', '18.20.4', true], ['>=20', '18.20.4', false], ['>= 0.8.0', '18.20.4', true],
    ['^18.18.0 || ^20.9.0 || >=21.1.0', '18.20.4', true], ['^18.18.0 || ^20.9.0 || >=21.1.0', '18.17.1', false],
    ['^18.18.0 || ^20.9.0 || >=21.1.0', '19.0.0', false], ['^12.22.0 || ^14.17.0 || >=16.0.0', '18.20.4', true],
    ['^0.2.3', '0.2.9', true], ['^0.2.3', '0.3.0', false], ['~1.2', '1.2.9', true], ['~1.2', '1.3.0', false],
    ['18.x', '18.20.4', true], ['18', '19.0.0', false], ['*', '18.20.4', true], ['>18', '18.20.4', false],
    ['>18.2', '18.20.4', true], ['<=18', '18.20.4', true], ['<18.20.4', '18.20.4', false],
    ['>=16 <19', '18.20.4', true], ['>=16 <18', '18.20.4', false],
  ];
  for (const [range, version, allowed] of cases) assert.equal(allows(range, version), allowed, `${range} ${version}`);
});

test(`every package allows node ${kDebianNode}, Debian 12's`, () => {
  const lock = JSON.parse(readFileSync(join(kSource, 'package-lock.json'), 'utf8'));
  const refusing = Object.entries(lock.packages)
    .filter(([, about]) => about.engines?.node && !allows(about.engines.node, kDebianNode))
    .map(([path, about]) => `${path || 'the project'}@${about.version}: node ${about.engines.node}`);
  assert.deepEqual(refusing, []);
});
