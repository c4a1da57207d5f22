// Status replies that the launcher never gives: an empty "result" while a game runs, and replies
// that are no status reply at all. A small scripted server serves the page, admits requests the
// way the launcher does (Host, Origin and token) and answers from a script per path.
import assert from 'node:assert/strict';
import {randomBytes} from 'node:crypto';
import {once} from 'node:events';
import {readFile} from 'node:fs/promises';
import http from 'node:http';
import {after, afterEach, before, describe, test} from 'node:test';
import {
  buttonStates, launchBrowser, statusLine, texts, waitForStatusLine, waitUntilIdle,
} from './support.mjs';

const pageFile = process.env.ZARNEK_PAGE || new URL('../../build/dev/window.html', import.meta.url);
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

describe('window with a scripted launcher', () => {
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

  test('a status reply with an empty result leaves the line as it was', async () => {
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

  const notStatusReplies = [
    {name: 'a page', reply: {status: 200, body: '<html></html>'}},
    {name: 'JSON of other types', reply: {status: 200, body: {playing: 'false', result: 0}}},
  ];
  for (const {name, reply} of notStatusReplies) {
    test(`a start-up poll answered with ${name} asks for the launcher's address`, async () => {
      const foreign = await open([reply]);
      await waitForStatusLine(page, texts.openFromLauncher);
      await waitUntilIdle(page);
      assert.deepEqual(await statusLine(page), {text: texts.openFromLauncher, elements: 0});
      assert.deepEqual(launcher.paths(), ['/status']);
      await close(foreign);
    });
  }
});
