// Shared pieces of the browser tests: the system's Chromium, the built launcher started with a
// recording stand-in for xdg-open, and the texts that the window shows on its own.
import {spawn} from 'node:child_process';
import {once} from 'node:events';
import {chmod, mkdir, mkdtemp, readFile, rm, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {chromium} from 'playwright-core';

export const texts = {
  preparing: 'Подготовка…',
  openFromLauncher: 'Откройте адрес из окна лаунчера.',
  linkBroken: 'Связь с лаунчером прервана. Откройте его заново.',
};

export const actionButtons = ['play', 'install', 'mekanism', 'orders'];

// A folder that the caller removes when the test ends.
export async function makeTempDir(prefix) {
  return mkdtemp(path.join(tmpdir(), prefix));
}

// Chromium as Debian ships it, headless, with a throw-away profile (Playwright makes a fresh
// user-data folder for every launch and removes it on close), and nothing of its own talking to
// the network.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.ZARNEK_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

// Starts the built launcher. A fake xdg-open first on PATH records the address that the launcher
// asks the desktop to open, so no real browser comes up. Without `horizon` no Horizon is reachable
// and every action ends in a refusal; with it the launcher drives the Horizon simulator (its
// switches are the object's entries), keeps the simulator's state in a fresh folder whose name
// begins with `simHomePrefix`, and installs the carried copies of the pack files. Returns the
// window address as printed, its parts, and a stop function.
export async function startLauncher({horizon, simHomePrefix = 'zarnek-sim-'} = {}) {
  const program = process.env.ZARNEK_LAUNCHER;
  if (!program) throw new Error('ZARNEK_LAUNCHER must name the built zarnek-launcher');
  const dir = await makeTempDir('zarnek-launcher-');
  const opened = path.join(dir, 'opened.txt');
  const fakeOpen = path.join(dir, 'xdg-open');
  await writeFile(fakeOpen, '#!/bin/sh\nprintf \'%s\\n\' "$1" >> "$(dirname "$0")/opened.txt"\n');
  await chmod(fakeOpen, 0o755);

  const env = {
    ...process.env,
    PATH: `${dir}${path.delimiter}${process.env.PATH}`,
    ZARNEK_HORIZON: '',
    LOCALAPPDATA: dir,
  };
  let simHome;
  if (horizon) {
    const simulator = process.env.HORIZON_SIM;
    if (!simulator) throw new Error('HORIZON_SIM must name the built Horizon simulator');
    simHome = await mkdtemp(path.join(dir, simHomePrefix));
    Object.assign(env, {
      ZARNEK_HORIZON: path.resolve(simulator),
      // The release server is out of reach on purpose: every pack file is the carried copy.
      ZARNEK_RELEASE_BASE: '',
      HORIZON_SIM_HOME: simHome,
      ...horizon,
    });
  }

  // A process group of its own, which stop() signals as a whole.
  const child = spawn(program, [], {
    cwd: dir, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'],
  });
  // The game's output and Horizon's error output pass through the launcher's console too: only the
  // first 64 KiB of each stream are kept.
  const keep = 65536;
  let banner = '';
  let errors = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => {
    if (errors.length < keep) errors += chunk;
  });
  child.stdout.setEncoding('utf8');
  const address = await new Promise((resolve, reject) => {
    const pattern = /http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{64}/;
    child.stdout.on('data', (chunk) => {
      if (banner.length < keep) banner += chunk;
      const found = banner.match(pattern);
      if (found) resolve(found[0]);
    });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(
        `launcher ended (${code}) before printing its address:\n${banner}${errors}`)));
  });
  const url = new URL(address);
  let stopped;

  return {
    address,
    origin: url.origin,
    token: url.hash.slice(1),
    // The game folder of the simulator's "Zarnek" profile, the first one it creates.
    profileHome: simHome && path.join(simHome, 'profiles', 'sim-1'),
    banner: () => banner,
    errors: () => errors,
    // The addresses handed to xdg-open so far, one per line.
    opened: async () => (await readFile(opened, 'utf8').catch(() => '')).split('\n').filter(Boolean),
    async stop() {
      stopped ??= (async () => {
        const exited = child.exitCode === null && child.signalCode === null ?
            once(child, 'exit') : Promise.resolve();
        const signal = (name) => {
          try {
            process.kill(-child.pid, name);
          } catch (error) {
            if (error.code !== 'ESRCH') throw error;
          }
        };
        // SIGTERM, as a user's kill would send: the launcher ends the games and commands that it
        // runs in process groups of their own, then itself. SIGKILL only if it has not ended.
        signal('SIGTERM');
        const late = setTimeout(() => signal('SIGKILL'), 10_000);
        await exited;
        clearTimeout(late);
        signal('SIGKILL');
        await rm(dir, {recursive: true, force: true});
      })();
      await stopped;
    },
  };
}

// Waits until the start-up status loop has ended: all five buttons are enabled again.
export async function waitUntilIdle(page) {
  await page.waitForFunction(
      () => [...document.querySelectorAll('button')].every((button) => !button.disabled),
      null, {timeout: 30_000});
}

// What the status line holds, and whether it is text alone.
export async function statusLine(page) {
  return page.locator('output').evaluate((output) => ({
    text: output.textContent,
    elements: output.children.length,
  }));
}

// Waits until the status line reads exactly `text`.
export async function waitForStatusLine(page, text) {
  await page.waitForFunction(
      (expected) => document.querySelector('output').textContent === expected,
      text, {timeout: 30_000});
}

export async function buttonStates(page) {
  return page.locator('button').evaluateAll((buttons) => buttons.map((button) => button.disabled));
}

// Starts a log of what the window shows: one entry {line, buttons} now and one after each change
// of the status line's text or of any button's disabled state. Read it with `windowLog`.
export async function recordWindow(page) {
  await page.evaluate(() => {
    const look = () => ({
      line: document.querySelector('output').textContent,
      buttons: [...document.querySelectorAll('button')].map((button) => button.disabled),
    });
    const log = [look()];
    window.zarnekWindowLog = log;
    new MutationObserver(() => {
      const now = look();
      const last = log[log.length - 1];
      const changed = now.buttons.some((disabled, i) => disabled !== last.buttons[i]);
      if (changed || now.line !== last.line) log.push(now);
    }).observe(document.querySelector('main'), {
      subtree: true, childList: true, characterData: true, attributeFilter: ['disabled'],
    });
  });
}

export async function windowLog(page) {
  return page.evaluate(() => window.zarnekWindowLog);
}

// The status line's texts in the order in which the log shows them, each once per showing.
export function linesShown(log) {
  return log.map((entry) => entry.line)
      .filter((line, i, lines) => i === 0 || line !== lines[i - 1]);
}

// Browser contexts of the two sizes that the window is looked at in: a desktop window and a phone.
export const viewports = {
  desktop: {viewport: {width: 1280, height: 800}},
  phone: {viewport: {width: 390, height: 844}, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
};

// Saves a picture of the whole page as <name>.png in ZARNEK_SCREENSHOTS (the build's screenshots
// folder when the run comes from CTest), or in a folder under the system's temporary folder.
export async function screenshot(page, name) {
  const dir = process.env.ZARNEK_SCREENSHOTS || path.join(tmpdir(), 'zarnek-screenshots');
  await mkdir(dir, {recursive: true});
  const file = path.join(dir, `${name}.png`);
  await page.screenshot({path: file, fullPage: true});
  console.log(`screenshot of the window: ${file}`);
  return file;
}
