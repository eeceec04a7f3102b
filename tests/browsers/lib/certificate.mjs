// A throw-away test certificate for the bank's host and the other test
// hosts, made with openssl at test time; nothing of it is kept.
import { execFileSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export function makeCertificate(dir, hosts) {
  const key = join(dir, 'site-key.pem');
  const cert = join(dir, 'site-cert.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', `/CN=${hosts[0]}`,
    '-addext', `subjectAltName=${hosts.map((h) => `DNS:${h}`).join(',')}`,
    '-keyout', key, '-out', cert,
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  const pem = readFileSync(cert);
  // Chromium accepts exactly this certificate by the hash of its public key.
  const spki = new X509Certificate(pem).publicKey.export({ type: 'spki', format: 'der' });
  return {
    key: readFileSync(key),
    cert: pem,
    certFile: cert,
    spkiHash: createHash('sha256').update(spki).digest('base64'),
  };
}
