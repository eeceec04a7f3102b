// The library's stored form of a write against the card service's own: the
// library over the real webatm-host (host_bridge.mjs), random writes of
// every kind to every property, and after each one every property as the
// library reads it at once, against what the host then holds.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PROPERTIES, PROPERTY_TYPES } from '../../pagelib/webatm.js';
import { connectedToHost } from './host_bridge.mjs';

const HOST = process.env.WEBATM_HOST_PATH;

// A small seeded generator (mulberry32), so a failure can be run again.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6D2B79F5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Characters of every UTF-8 length, a NUL, a lone surrogate, digits and F.
const PIECES = ['a', '0', '1', '9', 'F', ' ', '\0', 'é', '帳', '😀', '\uD800', '\uDC00', 'Virtual PCD 00 00', ';'];
const NUMBERS = [0, 1, 2, 3, -1, 7, 2.5, -2.5, 2147483647, 2147483648, -2147483648, -2147483649, 1e300, -0, 0.999];

function randomValue(type, random) {
  if (type === 'integer') {
    const r = random();
    if (r < 0.1) return random() < 0.5;
    if (r < 0.6) return NUMBERS[Math.floor(random() * NUMBERS.length)];
    return Math.floor((random() - 0.5) * 2 ** 34) / (random() < 0.5 ? 1 : 8);
  }
  // Lengths around the fields' widths: 14, 16, 30, 255, 1023.
  const lengths = [0, 1, 2, 5, 13, 14, 15, 16, 17, 29, 30, 31, 85, 127, 254, 255, 256, 300, 1100];
  const length = lengths[Math.floor(random() * lengths.length)];
  const repeated = PIECES[Math.floor(random() * PIECES.length)];
  let text = '';
  while (text.length < length) text += random() < 0.8 ? repeated : PIECES[Math.floor(random() * PIECES.length)];
  return text;
}

test('every read at once after a random write is what the host then holds', { skip: !HOST && 'no host' }, async () => {
  const seed = Number(process.env.WEBATM_STORED_FORM_SEED ?? 19);
  const random = generator(seed);
  const { atm, hostValue, close } = await connectedToHost(HOST);
  try {
    // The reader names written find the exemption list now and then.
    const names = [...PROPERTIES, 'baReaderName', 'baReaderName', 'noPullPlugReader', 'Pin', 'money', 'MerchantID'];
    for (let i = 0; i < 600; i += 1) {
      const name = names[Math.floor(random() * names.length)];
      const value = randomValue(PROPERTY_TYPES[name], random);
      atm[name] = value;
      const shown = Object.fromEntries(PROPERTIES.map((p) => [p, atm[p]]));
      await atm.settle();
      for (const property of PROPERTIES) {
        const held = await hostValue(property);
        assert.equal(shown[property], held,
                     `seed ${seed}, write ${i}: ${name} = ${JSON.stringify(value)}: ${property} read ${JSON.stringify(shown[property])} at once, the host holds ${JSON.stringify(held)}`);
      }
    }
  } finally {
    close();
  }
});
