// What the tests of the extension's own page share: the report the command
// prints for the same environment, and the clipboard read back as a person
// reads it (pasted into a text field with the keys).
import { execFileSync } from 'node:child_process';
import { config } from './setup.mjs';

export function commandReport(environment) {
  try {
    return execFileSync(config.host, ['--check'], { env: { ...process.env, ...environment }, encoding: 'utf8' });
  } catch (failed) {
    return failed.stdout;  // exit status 1: something is not well
  }
}

export async function pastedText(page) {
  await page.evaluate(() => {
    const area = document.createElement('textarea');
    area.id = 'pasted';
    document.body.append(area);
    area.focus();
  });
  await page.keyboard.down('Control');
  await page.keyboard.press('v');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => document.getElementById('pasted').value.length > 0, { timeout: 5000 });
  return page.$eval('#pasted', (area) => area.value);
}
