// Real browsers for the tests and the demo, each in a throw-away profile of
// its own with the build's extension loaded and the native host registered
// in that profile only (nothing system-wide is touched): Debian's chromium
// (headless, new mode) and firefox-esr (headless, over WebDriver BiDi).
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { trustAuthority } from './certificate.mjs';

// The native messaging manifest of the host, as a browser family reads it,
// allowing our extension (or the one given, to show a refusal).
export function hostManifest(config, family, hostPath, allowedId) {
  const manifest = { name: config.nativeHostName, description: 'Web ATM card service (test)',
                     path: hostPath, type: 'stdio' };
  if (family === 'firefox') manifest.allowed_extensions = [allowedId ?? config.firefoxExtensionId];
  else manifest.allowed_origins = [`chrome-extension://${allowedId ?? config.chromiumExtensionId}/`];
  return manifest;
}

function writeManifest(dir, options, family) {
  const { config } = options;
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${config.nativeHostName}.json`), JSON.stringify(
    hostManifest(config, family, options.hostPath ?? config.host, options.allowedExtension?.[family]), null, 2));
}

// The browser's environment, which the native host inherits: the headless
// window toolkit and its scripted person, the emulated card's control socket.
function hostEnvironment(extra) {
  return { ...process.env, WEBATM_TOOLKIT: 'headless', ...extra };
}

// options: { config, site: {port}, certificate, hostPath (null: no host
//            registered), allowedExtension: {chromium, firefox} (another id
//            in the host's manifest), extraExtensions (more unpacked
//            extensions, Chromium), extensionDir (another build of ours), hostEnv,
//            headed (a window on $DISPLAY), offered (load none: the extensions
//            the installed package offers, with the switches that keep them
//            out left off), profile (a profile folder kept after close) }
export async function launchChromium(options) {
  const { config, site, certificate } = options;
  const profile = options.profile ?? mkdtempSync(join(tmpdir(), 'webatm-chromium-'));
  if (options.hostPath !== null) writeManifest(join(profile, 'NativeMessagingHosts'), options, 'chromium');
  const mapped = config.siteHosts.map((host) => `MAP ${host}:443 127.0.0.1:${site.port}`).join(', ');
  const args = [
    `--host-resolver-rules=${mapped}, EXCLUDE localhost`,
    '--no-first-run', '--no-default-browser-check', '--disable-gpu',
  ];
  // A site signed by an authority the browser trusts needs no switch: the
  // authority goes into the NSS database of the browser's own HOME.
  const home = certificate.authorityFile ? join(profile, 'home') : undefined;
  if (home) trustAuthority(join(home, '.pki', 'nssdb'), certificate.authorityFile);
  else args.push(`--ignore-certificate-errors-spki-list=${certificate.spkiHash}`);
  if (options.headed) args.push('--window-size=1000,700', '--window-position=0,0');
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    browser: 'chrome',
    executablePath: config.chromium,
    headless: !options.headed,
    pipe: true,
    enableExtensions: options.offered ? true
      : [join(options.extensionDir ?? config.extensionDir, 'chromium'), ...(options.extraExtensions ?? [])],
    ignoreDefaultArgs: options.offered ? ['--disable-default-apps', '--enable-automation',
                                          '--disable-component-extensions-with-background-pages'] : false,
    userDataDir: profile,
    defaultViewport: options.headed ? null : undefined,
    args,
    env: hostEnvironment({ ...(home ? { HOME: home } : {}), ...options.hostEnv }),
  });
  return { browser, origin: (host) => `https://${host}`, close: async () => {
    await browser.close().catch(() => {});
    if (!options.profile) rmSync(profile, { recursive: true, force: true });
  } };
}

// options as launchChromium's (no extraExtensions or profile; offered:
// the add-on comes from Firefox's policies, none is installed here), and
// firefoxArgs, firefoxPrefs.
export async function launchFirefox(options) {
  const { config, site, certificate } = options;
  const home = mkdtempSync(join(tmpdir(), 'webatm-firefox-'));
  if (options.hostPath !== null) writeManifest(join(home, '.mozilla', 'native-messaging-hosts'), options, 'firefox');
  // A trusted authority goes into the profile's own certificate database.
  const profile = certificate?.authorityFile ? join(home, 'profile') : undefined;
  if (profile) trustAuthority(profile, certificate.authorityFile);
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: config.firefox,
    headless: !options.headed,
    acceptInsecureCerts: !profile,
    userDataDir: profile,
    defaultViewport: options.headed ? null : undefined,
    args: options.firefoxArgs ?? [],
    extraPrefsFirefox: {
      // The test hosts resolve to this machine.
      'network.dns.localDomains': config.siteHosts.join(','),
      'extensions.webextensions.restrictedDomains': '',
      'xpinstall.signatures.required': false,
      ...options.firefoxPrefs,
    },
    env: hostEnvironment({ HOME: home, ...options.hostEnv }),
  });
  if (!options.offered) await browser.installExtension(join(options.extensionDir ?? config.extensionDir, 'firefox'));
  return { browser, origin: (host) => `https://${host}:${site.port}`, close: async () => {
    await browser.close().catch(() => {});
    rmSync(home, { recursive: true, force: true });
  } };
}
