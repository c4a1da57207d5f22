// Shared pieces of the browser tests: the system's Chromium, the built launcher started with a
// recording stand-in for xdg-open, and the texts that the window shows on its own.
import {spawn} from 'node:child_process';
import {once} from 'node:events';
import {chmod, mkdtemp, readFile, rm, writeFile} from 'node:fs/promises';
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
// asks the desktop to open, so no real browser comes up. Returns the window address as printed,
// its parts, and a stop function.
export async function startLauncher() {
  const program = process.env.ZARNEK_LAUNCHER;
  if (!program) throw new Error('ZARNEK_LAUNCHER must name the built zarnek-launcher');
  const dir = await makeTempDir('zarnek-launcher-');
  const opened = path.join(dir, 'opened.txt');
  const fakeOpen = path.join(dir, 'xdg-open');
  await writeFile(fakeOpen, '#!/bin/sh\nprintf \'%s\\n\' "$1" >> "$(dirname "$0")/opened.txt"\n');
  await chmod(fakeOpen, 0o755);

  const child = spawn(program, [], {
    cwd: dir,
    // No Horizon is reachable from the launcher here, so every action ends in a refusal.
    env: {
      ...process.env,
      PATH: `${dir}${path.delimiter}${process.env.PATH}`,
      ZARNEK_HORIZON: '',
      LOCALAPPDATA: dir,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let banner = '';
  let errors = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => { errors += chunk; });
  child.stdout.setEncoding('utf8');
  const address = await new Promise((resolve, reject) => {
    const pattern = /http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{64}/;
    child.stdout.on('data', (chunk) => {
      banner += chunk;
      const found = banner.match(pattern);
      if (found) resolve(found[0]);
    });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(
        `launcher ended (${code}) before printing its address:\n${banner}${errors}`)));
  });
  const url = new URL(address);

  return {
    address,
    origin: url.origin,
    token: url.hash.slice(1),
    banner: () => banner,
    // The addresses handed to xdg-open so far, one per line.
    opened: async () => (await readFile(opened, 'utf8').catch(() => '')).split('\n').filter(Boolean),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGKILL');
        await once(child, 'exit');
      }
      await rm(dir, {recursive: true, force: true});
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
