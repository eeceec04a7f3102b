// A throw-away test certificate for the bank's host and the other test
// hosts, made with openssl at test time; nothing of it is kept.
import { execFileSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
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

// A site certificate signed by a throw-away certificate authority, for
// browsers that trust that authority (trustAuthority) and so need no
// certificate switch, as a customer's browser trusts a real one.
export function makeAuthoritySignedCertificate(dir, hosts) {
  const openssl = (args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const caKey = join(dir, 'ca-key.pem');
  const caCert = join(dir, 'ca-cert.pem');
  openssl(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=Web ATM test authority',
           '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
           '-keyout', caKey, '-out', caCert]);
  const key = join(dir, 'site-key.pem');
  const request = join(dir, 'site.csr');
  const cert = join(dir, 'site-cert.pem');
  const extensions = join(dir, 'site.ext');
  writeFileSync(extensions, `subjectAltName=${hosts.map((h) => `DNS:${h}`).join(',')}\n` +
                            'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  openssl(['req', '-newkey', 'rsa:2048', '-nodes', '-subj', `/CN=${hosts[0]}`, '-keyout', key, '-out', request]);
  openssl(['x509', '-req', '-in', request, '-CA', caCert, '-CAkey', caKey, '-CAcreateserial', '-days', '2',
           '-extfile', extensions, '-out', cert]);
  return { key: readFileSync(key), cert: readFileSync(cert), certFile: cert, authorityFile: caCert };
}

// The authority trusted for web sites in the NSS database of that folder
// (Chromium's ~/.pki/nssdb, a Firefox profile), made when missing.
export function trustAuthority(nssFolder, authorityFile) {
  mkdirSync(nssFolder, { recursive: true });
  const db = `sql:${nssFolder}`;
  if (!existsSync(join(nssFolder, 'cert9.db'))) {
    execFileSync('certutil', ['-N', '-d', db, '--empty-password'], { stdio: ['ignore', 'ignore', 'pipe'] });
  }
  execFileSync('certutil', ['-A', '-d', db, '-n', 'Web ATM test authority', '-t', 'C,,', '-i', authorityFile],
               { stdio: ['ignore', 'ignore', 'pipe'] });
}
