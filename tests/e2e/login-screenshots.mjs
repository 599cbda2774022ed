// Writes docs/screenshots/login-light.png and login-dark.png from the running
// program (browser mode) and service: node tests/e2e/login-screenshots.mjs
import path from 'node:path';
import { launchBrowser, startProgram, startService } from './harness.mjs';

const out = path.resolve(import.meta.dirname, '../../docs/screenshots');
const svc = await startService();
const prog = await startProgram(svc.url);
const browser = await launchBrowser();
try {
  for (const scheme of ['light', 'dark']) {
    const page = await browser.newPage({ viewport: { width: 528, height: 585 }, colorScheme: scheme });
    await page.goto(prog.pageUrl);
    await page.locator('.login-page[data-ready]').waitFor();
    await page.fill('input[name=phone]', '13800138000');
    await page.screenshot({ path: path.join(out, `login-${scheme}.png`) });
    await page.click('.login-mode-link');
    await page.waitForFunction(() => document.querySelector('img.login-captcha')?.src.startsWith('data:image/'));
    await page.screenshot({ path: path.join(out, `login-register-${scheme}.png`) });
    await page.close();
  }
} finally {
  await browser.close();
  await prog.stop();
  await svc.stop();
}
