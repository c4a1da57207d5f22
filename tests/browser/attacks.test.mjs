// Pages that are not the launcher's own window attack it from a real browser: a page of another
// origin on loopback posts with fetch and with a form and tries to read /status, and pages reached
// through other host names (DNS rebinding, "localhost") do the same from the launcher's own port.
// Even knowing the token, none of them gets an action run or a status read. The launcher drives
// the Horizon simulator, so an action that slipped through would leave files in its folder.
import assert from 'node:assert/strict';
import {once} from 'node:events';
import {readdir} from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {chromium} from 'playwright-core';
import {startLauncher} from './support.mjs';

const actions = ['/play', '/connect', '/install', '/orders', '/mekanism'];
const idleStatus = '{"playing":false,"result":""}\n';

// A raw request to the launcher's port, every header as given (Host included).
function rawRequest(port, method, target, headers, body = '') {
  return new Promise((resolve, reject) => {
    const request = http.request(
        {host: '127.0.0.1', port, method, path: target, headers, setHost: false, agent: false},
        (response) => {
          let text = '';
          response.setEncoding('utf8');
          response.on('data', (chunk) => { text += chunk; });
          response.on('end', () => resolve({status: response.statusCode, headers: response.headers, body: text}));
        });
    request.on('error', reject);
    request.end(body);
  });
}

// The attacker's own server: a page on another loopback port.
async function startAttackerSite() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
    response.end('<!doctype html><title>elsewhere</title><iframe name="sink"></iframe>');
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {server, origin: `http://127.0.0.1:${server.address().port}`};
}

describe('pages that are not the launcher window', () => {
  let launcher;
  let port;
  let simHome;
  let site;
  let browser;
  let context;
  const launcherReplies = [];

  // The state that an action would change: the session state and the simulator's folder.
  async function launcherState() {
    const status = await rawRequest(port, 'POST', '/status', {
      Host: `127.0.0.1:${port}`, Origin: launcher.origin, 'X-Zarnek': launcher.token,
    });
    return {status: status.body, simulatorFiles: await readdir(simHome, {recursive: true})};
  }

  before(async () => {
    launcher = await startLauncher({horizon: {}});
    port = Number(new URL(launcher.origin).port);
    simHome = path.dirname(path.dirname(launcher.profileHome));
    site = await startAttackerSite();
    // Chromium as the other tests start it; the made-up name resolves to loopback, as a
    // rebinding attacker's name does once its short-lived record has turned.
    browser = await chromium.launch({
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
        '--host-resolver-rules=MAP rebind.test 127.0.0.1',
      ],
    });
    context = await browser.newContext();
    context.on('response', (response) => {
      if (new URL(response.url()).port === String(port)) {
        launcherReplies.push({url: response.url(), status: response.status()});
      }
    });
    assert.deepEqual(await launcherState(), {status: idleStatus, simulatorFiles: []});
  });

  after(async () => {
    await browser?.close();
    site?.server.close();
    await launcher?.stop();
  });

  test('a page of another loopback origin can neither act nor read the status', async () => {
    const page = await context.newPage();
    await page.goto(site.origin);
    const target = `http://127.0.0.1:${port}`;
    const outcome = await page.evaluate(async ({target, actions, token}) => {
      const tries = [];
      const attempt = async (name, run) => {
        try {
          const response = await run();
          tries.push({name, type: response.type, status: response.status, body: await response.text()});
        } catch (error) {
          tries.push({name, error: error.name});
        }
      };
      for (const action of [...actions, '/status']) {
        // A simple request goes out without a preflight; its answer stays opaque.
        await attempt(`no-cors ${action}`, () => fetch(target + action, {method: 'POST', mode: 'no-cors', body: 'x'}));
        await attempt(`cors ${action}`, () => fetch(target + action, {method: 'POST'}));
        // With the token (as if it had leaked) the request needs a preflight, which is refused.
        await attempt(`token ${action}`, () => fetch(target + action, {method: 'POST', headers: {'X-Zarnek': token}}));
      }
      return tries;
    }, {target, actions, token: launcher.token});

    for (const tried of outcome) {
      if (tried.name.startsWith('no-cors')) {
        // Opaque: neither status nor body reaches the page.
        assert.deepEqual([tried.type, tried.status, tried.body], ['opaque', 0, ''], tried.name);
      } else {
        assert.equal(tried.error, 'TypeError', `${tried.name} was readable: ${JSON.stringify(tried)}`);
      }
    }
    assert.deepEqual(await launcherState(), {status: idleStatus, simulatorFiles: []});
    await page.close();
  });

  test('a form of another loopback origin posting to each action is refused', async () => {
    const page = await context.newPage();
    await page.goto(site.origin);
    for (const action of [...actions, '/status']) {
      const replied = page.waitForResponse((response) => response.url().endsWith(`:${port}${action}`));
      await page.evaluate(({target, token}) => {
        const form = document.createElement('form');
        form.method = 'POST';
        form.action = target;
        form.target = 'sink';
        form.enctype = 'text/plain';
        const field = document.createElement('input');
        field.name = 'X-Zarnek';
        field.value = token;
        form.append(field);
        document.body.append(form);
        form.submit();
      }, {target: `http://127.0.0.1:${port}${action}`, token: launcher.token});
      assert.equal((await replied).status(), 403, action);
    }
    assert.deepEqual(await launcherState(), {status: idleStatus, simulatorFiles: []});
    await page.close();
  });

  for (const name of ['rebind.test', 'localhost']) {
    test(`the launcher's port reached as ${name} serves nothing and runs nothing`, async () => {
      const page = await context.newPage();
      // The first load: the name still pointing at the attacker would have served its script;
      // now it points at the launcher, so the page and its requests are same-origin to it.
      const loaded = await page.goto(`http://${name}:${port}/`);
      assert.equal(loaded.status(), 403);
      assert.equal(await loaded.text(), 'Forbidden\n');
      const outcome = await page.evaluate(async ({actions, token}) => {
        const tries = [];
        for (const action of [...actions, '/status']) {
          // Same origin now: no preflight, the token header goes along, the reply is readable.
          const response = await fetch(action, {method: 'POST', headers: {'X-Zarnek': token}, body: 'play.example.org'});
          tries.push({action, status: response.status, body: await response.text()});
        }
        return tries;
      }, {actions, token: launcher.token});
      assert.deepEqual(outcome, [...actions, '/status'].map((action) => ({action, status: 403, body: 'Forbidden\n'})));
      assert.deepEqual(await launcherState(), {status: idleStatus, simulatorFiles: []});
      await page.close();
    });
  }

  test('another Host with the right origin and token is refused without the gate headers', async () => {
    const hosts = [`localhost:${port}`, `rebind.test:${port}`, `127.0.0.1:${port}.`, `127.0.0.1`,
      `127.1:${port}`, `[::ffff:127.0.0.1]:${port}`, `127.0.0.1:0${port}`];
    for (const host of hosts) {
      for (const [method, target] of [['GET', '/'], ['POST', '/status'], ['POST', '/install']]) {
        const reply = await rawRequest(port, method, target,
            {Host: host, Origin: launcher.origin, 'X-Zarnek': launcher.token, 'Content-Length': '0'});
        assert.deepEqual([reply.status, reply.body], [403, 'Forbidden\n'], `${method} ${target} as ${host}`);
        for (const header of ['cache-control', 'x-frame-options', 'referrer-policy']) {
          assert.equal(reply.headers[header], undefined, `${header} for ${host}`);
        }
      }
    }
    assert.deepEqual(await launcherState(), {status: idleStatus, simulatorFiles: []});
  });

  test('every reply the browser got from the launcher was a refusal', () => {
    assert.ok(launcherReplies.length > 0);
    for (const reply of launcherReplies) assert.equal(reply.status, 403, reply.url);
  });

  test('the window itself still acts, so the checks above would have seen an action', async () => {
    const reply = await rawRequest(port, 'POST', '/install', {
      Host: `127.0.0.1:${port}`, Origin: launcher.origin, 'X-Zarnek': launcher.token, 'Content-Length': '0',
    });
    assert.equal(reply.status, 200, reply.body);
    const {simulatorFiles} = await launcherState();
    assert.ok(simulatorFiles.some((file) => file.endsWith('horizon-mods.txt')), simulatorFiles.join(', '));
  });
});
