// The window's game flow: a started game is followed through /status until it ends. The launcher
// can only get that far with Horizon at hand, so until a Horizon stand-in exists these tests serve
// the page from a small scripted server that admits requests the way the launcher does (Host,
// Origin and token) and answers from a script per path.
import assert from 'node:assert/strict';
import {randomBytes} from 'node:crypto';
import {once} from 'node:events';
import {readFile} from 'node:fs/promises';
import http from 'node:http';
import {after, afterEach, before, describe, test} from 'node:test';
import {setTimeout as sleep} from 'node:timers/promises';
import {
  buttonStates, launchBrowser, statusLine, texts, waitForStatusLine, waitUntilIdle,
} from './support.mjs';

const pageFile = process.env.ZARNEK_PAGE || new URL('../../content/window.html', import.meta.url);
const allEnabled = [false, false, false, false, false];
const allDisabled = [true, true, true, true, true];

// A reply in the script: `status` and `body` (an object is sent as the status JSON);
// `before`, when given, runs before the reply is sent and may hold it back.
async function startScriptedLauncher() {
  const page = await readFile(pageFile);
  const token = randomBytes(32).toString('hex');
  const scripts = new Map();
  const log = [];
  let host;
  let origin;

  const server = http.createServer(async (request, response) => {
    const send = (status, type, body) => {
      response.writeHead(status, {'Content-Type': type});
      response.end(body);
    };
    if (request.headers.host !== host) return send(403, 'text/plain; charset=utf-8', 'Forbidden\n');
    response.setHeader('Cache-Control', 'no-store');
    const path = new URL(request.url, origin).pathname;
    if (request.method === 'GET' && path === '/') return send(200, 'text/html; charset=utf-8', page);
    if (request.method !== 'POST' || request.headers.origin !== origin ||
        request.headers['x-zarnek'] !== token) {
      return send(403, 'text/plain; charset=utf-8', 'Forbidden\n');
    }
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    const entry = {path, body: Buffer.concat(chunks).toString('utf8'), arrived: Date.now()};
    log.push(entry);

    const queued = scripts.get(path);
    const reply = queued?.length ? queued.shift() :
        path === '/status' ? {status: 200, body: {playing: false, result: ''}} :
        {status: 404, body: '404 page not found\n'};
    await reply.before?.().catch(() => {});
    response.on('finish', () => { entry.answered = Date.now(); });
    if (typeof reply.body === 'object') {
      send(reply.status, 'application/json', `${JSON.stringify(reply.body)}\n`);
    } else {
      send(reply.status, 'text/plain; charset=utf-8', reply.body);
    }
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  host = `127.0.0.1:${server.address().port}`;
  origin = `http://${host}`;

  return {
    origin,
    address: `${origin}/#${token}`,
    log,
    paths: () => log.map((entry) => entry.path),
    script(path, replies) { scripts.set(path, [...replies]); },
    async stop() {
      server.closeAllConnections();
      server.close();
      await once(server, 'close');
    },
  };
}

describe('window game flow (scripted launcher)', () => {
  let browser;
  let launcher;
  let context;
  let page;

  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  // Each test gets its own scripted launcher and a fresh tab; the start-up poll is scripted with
  // `startup` before the page loads.
  async function open(startup = []) {
    launcher = await startScriptedLauncher();
    launcher.script('/status', startup);
    context = await browser.newContext();
    const foreign = [];
    context.on('request', (request) => {
      if (new URL(request.url()).origin !== launcher.origin) foreign.push(request.url());
    });
    page = await context.newPage();
    await page.goto(launcher.address);
    return foreign;
  }

  afterEach(async () => {
    await context?.close();
    await launcher?.stop();
    context = launcher = undefined;
  });

  async function close(foreign) {
    await context.close();
    assert.deepEqual(foreign, []);
  }

  test('a started game is polled every 900 ms after each reply until it ends', async () => {
    const foreign = await open();
    await waitUntilIdle(page);
    const seen = [];
    const look = async () => { seen.push({line: await statusLine(page), buttons: await buttonStates(page)}); };
    const progress = 'Horizon готовит версию 1.21…';
    const outcome = 'Игра завершена: <b>код 0</b> & <img src=x onerror="document.title=1">';
    launcher.script('/play', [{status: 200, body: 'Horizon запускает мир мастерской.'}]);
    launcher.script('/status', [
      // Held back well past 900 ms, so a timer running at a fixed rate would ask again meanwhile.
      {status: 200, body: {playing: true, result: progress}, before: async () => { await look(); await sleep(1500); }},
      {status: 200, body: {playing: true, result: ''}, before: look},
      {status: 200, body: {playing: false, result: outcome}, before: look},
    ]);

    await page.click('[data-action="play"]');
    await waitForStatusLine(page, outcome);
    await waitUntilIdle(page);

    assert.deepEqual(launcher.paths(), ['/status', '/play', '/status', '/status', '/status']);
    assert.deepEqual(seen, [
      {line: {text: 'Horizon запускает мир мастерской.', elements: 0}, buttons: allDisabled},
      {line: {text: progress, elements: 0}, buttons: allDisabled},
      // An empty result leaves the line as it was.
      {line: {text: progress, elements: 0}, buttons: allDisabled},
    ]);
    assert.deepEqual(await statusLine(page), {text: outcome, elements: 0});
    assert.equal(await page.title(), 'Zarnek Launcher');
    // Each poll waits its pause after the previous reply has arrived (a lower bound only).
    const polls = launcher.log.slice(2);
    for (let i = 1; i < polls.length; ++i) {
      const gap = polls[i].arrived - polls[i - 1].answered;
      assert.ok(gap >= 880, `poll ${i + 1} came ${gap} ms after the reply before it`);
    }
    await close(foreign);
  });

  test('a page loaded during a game keeps polling with the buttons disabled', async () => {
    const seen = [];
    const look = async () => { seen.push({line: await statusLine(page), buttons: await buttonStates(page)}); };
    const foreign = await open([
      {status: 200, body: {playing: true, result: 'Minecraft запущен.'}},
      {status: 200, body: {playing: true, result: ''}, before: look},
      {status: 200, body: {playing: false, result: ''}, before: look},
    ]);
    await waitUntilIdle(page);
    assert.deepEqual(launcher.paths(), ['/status', '/status', '/status']);
    assert.deepEqual(seen, [
      {line: {text: 'Minecraft запущен.', elements: 0}, buttons: allDisabled},
      {line: {text: 'Minecraft запущен.', elements: 0}, buttons: allDisabled},
    ]);
    assert.deepEqual(await statusLine(page), {text: 'Minecraft запущен.', elements: 0});
    await close(foreign);
  });

  test('an accepted connect stores the trimmed address and follows the game', async () => {
    const foreign = await open();
    await waitUntilIdle(page);
    launcher.script('/connect', [{status: 200, body: 'Horizon подключается к серверу.'}]);
    launcher.script('/status', [
      {status: 200, body: {playing: false, result: 'Horizon не смог запустить игру.'}},
    ]);
    await page.fill('#server', ' \t mc.example.net:25565  ');
    await page.press('#server', 'Enter');
    await waitForStatusLine(page, 'Horizon не смог запустить игру.');
    await waitUntilIdle(page);
    assert.deepEqual(launcher.log.slice(1).map(({path, body}) => ({path, body})), [
      {path: '/connect', body: 'mc.example.net:25565'},
      {path: '/status', body: ''},
    ]);
    assert.equal(await page.evaluate(() => localStorage.getItem('zarnek-server')),
        'mc.example.net:25565');
    await page.reload();
    await waitUntilIdle(page);
    assert.equal(await page.inputValue('#server'), 'mc.example.net:25565');
    await close(foreign);
  });

  // Replies that end an action at once: shown as plain text, with no status loop after them.
  const singleReplies = [
    {action: 'install', status: 200, body: 'Сборка установлена в <i>C:\\Zarnek</i>. Готово & ok'},
    {action: 'mekanism', status: 200, body: 'Mekanism добавлен.'},
    {action: 'orders', status: 400, body: '<script>alert(1)</script>\n'},
    {action: 'play', status: 409, body: 'Операция уже выполняется.\n'},
  ];
  test('replies that end an action are shown as text with no status loop', async () => {
    const foreign = await open();
    await waitUntilIdle(page);
    for (const {action, status, body} of singleReplies) {
      launcher.script(`/${action}`, [{status, body}]);
      await Promise.all([
        page.waitForResponse(`${launcher.origin}/${action}`),
        page.click(`[data-action="${action}"]`),
      ]);
      await waitUntilIdle(page);
      assert.deepEqual(await statusLine(page), {text: body, elements: 0}, action);
    }
    assert.deepEqual(launcher.paths(), ['/status', ...singleReplies.map(({action}) => `/${action}`)]);
    await close(foreign);
  });

  test('a status loop that breaks after a started game says the link is broken', async () => {
    const foreign = await open();
    await waitUntilIdle(page);
    launcher.script('/play', [{status: 200, body: 'Horizon запускает мир мастерской.'}]);
    launcher.script('/status', [
      {status: 200, body: {playing: true, result: 'Идёт игра.'}},
      {status: 403, body: 'Forbidden\n'},
    ]);
    await page.click('[data-action="play"]');
    await waitForStatusLine(page, texts.linkBroken);
    await waitUntilIdle(page);
    assert.deepEqual(await buttonStates(page), allEnabled);
    await close(foreign);
  });

  const startupFailures = [
    {name: 'refused', reply: {status: 403, body: 'Forbidden\n'}},
    {name: 'not the status reply', reply: {status: 200, body: '<html></html>'}},
  ];
  for (const {name, reply} of startupFailures) {
    test(`a start-up poll that is ${name} asks for the launcher's address`, async () => {
      const foreign = await open([reply]);
      await waitForStatusLine(page, texts.openFromLauncher);
      await waitUntilIdle(page);
      assert.deepEqual(await statusLine(page), {text: texts.openFromLauncher, elements: 0});
      await close(foreign);
    });
  }
});
