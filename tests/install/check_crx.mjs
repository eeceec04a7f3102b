// Checks a .crx (CRX3: "Cr24", version 3, a protobuf header, the zip) the
// way a browser does: the signed header names the extension id EXPECTED_ID,
// the id is the one of a public key in the header, and that key's
// signature over the signed header data and the zip verifies. Prints the
// id and exits 1 on a mismatch.
//   node check_crx.mjs FILE.crx EXPECTED_ID
import { createHash, createPublicKey, verify } from 'node:crypto';
import { readFileSync } from 'node:fs';

const [file, expected] = process.argv.slice(2);
const crx = readFileSync(file);
const fail = (why) => { console.log(`FAIL: ${file}: ${why}`); process.exit(1); };
if (crx.toString('latin1', 0, 4) !== 'Cr24' || crx.readUInt32LE(4) !== 3) fail('not a CRX3 file');
const headerLength = crx.readUInt32LE(8);
const header = crx.subarray(12, 12 + headerLength);
const archive = crx.subarray(12 + headerLength);

// The length-delimited fields of a protobuf message, by field number.
function fields(message) {
  const found = new Map();
  let at = 0;
  const varint = () => {
    let value = 0, shift = 0, byte;
    do { byte = message[at++]; value += (byte & 0x7f) * 2 ** shift; shift += 7; } while (byte & 0x80);
    return value;
  };
  while (at < message.length) {
    const key = varint();
    if ((key & 7) === 0) { varint(); continue; }
    if ((key & 7) !== 2) fail('unexpected field type in the header');
    const length = varint();
    const number = Math.floor(key / 8);
    found.set(number, [...(found.get(number) ?? []), message.subarray(at, at + length)]);
    at += length;
  }
  return found;
}
const idOf = (bytes) => [...bytes.subarray(0, 16)].map((b) => 'abcdefghijklmnop'[b >> 4] + 'abcdefghijklmnop'[b & 15]).join('');

const top = fields(header);
const signedData = top.get(10000)?.[0] ?? fail('no signed header data');
const crxId = idOf(fields(signedData).get(1)?.[0] ?? fail('no id in the signed header data'));
if (crxId !== expected) fail(`its id is ${crxId}, the id setting is ${expected}`);
const length = Buffer.alloc(4);
length.writeUInt32LE(signedData.length);
const signed = Buffer.concat([Buffer.from('CRX3 SignedData\0', 'latin1'), length, signedData, archive]);
const proofs = (top.get(2) ?? []).map((proof) => fields(proof));
const ours = proofs.find((proof) => idOf(createHash('sha256').update(proof.get(1)[0]).digest()) === crxId);
if (!ours) fail('no key in the header gives its id');
const key = createPublicKey({ key: ours.get(1)[0], format: 'der', type: 'spki' });
if (!verify('sha256', signed, key, ours.get(2)[0])) fail('the signature of its key does not verify');
console.log(`${file}: CRX3 of the extension ${crxId}, signed by its key`);
