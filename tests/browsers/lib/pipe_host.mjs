// The native host driven over its pipes as a browser does (32-bit length in
// the machine's order, then the JSON), without any browser: for the
// benchmark's share of the host alone.
import { spawn } from 'node:child_process';
import { endianness } from 'node:os';

export function startPipeHost(path, env = {}) {
  const host = spawn(path, [], { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, ...env } });
  const little = endianness() === 'LE';
  let pending = Buffer.alloc(0);
  const waiting = [];
  let nextId = 1;
  host.stdout.on('data', (data) => {
    pending = Buffer.concat([pending, data]);
    while (pending.length >= 4) {
      const length = little ? pending.readUInt32LE(0) : pending.readUInt32BE(0);
      if (pending.length < 4 + length) break;
      const answer = JSON.parse(pending.subarray(4, 4 + length).toString('utf8'));
      pending = pending.subarray(4 + length);
      waiting.shift()?.(answer);
    }
  });
  const send = (request) => {
    const body = Buffer.from(JSON.stringify({ ...request, id: nextId++ }));
    const header = Buffer.alloc(4);
    if (little) header.writeUInt32LE(body.length); else header.writeUInt32BE(body.length);
    host.stdin.write(Buffer.concat([header, body]));
    return new Promise((resolve) => waiting.push(resolve));
  };
  return {
    send,
    call: async (method) => (await send({ type: 'call', method })).result,
    end: () => new Promise((resolve) => { host.once('exit', resolve); host.stdin.end(); }),
  };
}
