// The launcher's window in Chromium, served by the built launcher over loopback.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';
import {setTimeout as sleep} from 'node:timers/promises';
import {
  actionButtons, buttonStates, launchBrowser, screenshot, startLauncher, statusLine, texts,
  viewports, waitForStatusLine, waitUntilIdle,
} from './support.mjs';

const allEnabled = [false, false, false, false, false];
const allDisabled = [true, true, true, true, true];

// The panel, element by element, with every attribute and the text of each leaf.
const leaf = (tag, attrs, text = '') => ({tag, attrs, text});
const box = (tag, attrs, children) => ({tag, attrs, children});
const expectedPanel = box('main', {}, [
  leaf('small', {}, 'HORIZON 26.3 / СБОРКА 0.1.0'),
  leaf('h1', {}, 'Zarnek'),
  leaf('h2', {}, 'Медная мастерская'),
  leaf('p', {}, 'Перед первой игрой установите Horizon и войдите в нём в аккаунт с Minecraft: Java ' +
      'Edition. Zarnek загрузит пакеты мастерской, проверит их и поручит Horizon подготовить игру.'),
  box('section', {'aria-label': 'Сборка'}, [
    leaf('button', {'class': 'primary', 'data-action': 'play'}, 'Открыть свой мир'),
    leaf('button', {'data-action': 'install'}, 'Установить сборку'),
    leaf('button', {'data-action': 'mekanism'}, 'Добавить Mekanism'),
    leaf('button', {'data-action': 'orders'}, 'Добавить заказы'),
  ]),
  leaf('p', {}, 'Для заказов один раз сохраните мир Zarnek, закройте игру и нажмите ' +
      '«Добавить заказы».'),
  box('form', {}, [
    leaf('label', {for: 'server'}, 'Игровой сервер'),
    leaf('input', {
      'id': 'server', 'name': 'server', 'type': 'text', 'placeholder': 'Домен или IP с портом',
      'required': '', 'maxlength': '260', 'spellcheck': 'false', 'autocapitalize': 'off',
    }),
    leaf('button', {type: 'submit'}, 'Подключиться'),
  ]),
  leaf('output', {'role': 'status', 'aria-live': 'polite'}),
  leaf('a', {
    href: 'https://horizonlauncher.net/download', target: '_blank', rel: 'noreferrer',
  }, 'Скачать Horizon'),
]);

function describeElement(element) {
  const attrs = Object.fromEntries([...element.attributes].map((a) => [a.name, a.value]));
  const tag = element.localName;
  if (element.children.length === 0) return {tag, attrs, text: element.textContent};
  return {tag, attrs, children: [...element.children].map(describeElement)};
}

describe('launcher window', () => {
  let launcher;
  let browser;

  before(async () => {
    launcher = await startLauncher();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await launcher?.stop();
  });

  // A tab in a context of its own (no storage shared with other tabs) that records every request.
  async function openTab(options = {}) {
    const context = await browser.newContext(options);
    const requests = [];
    context.on('request', (request) => requests.push(request.url()));
    const page = await context.newPage();
    return {context, page, requests};
  }

  // The window never talks to anything but the launcher that served it.
  async function closeTab({context, requests}, origin = launcher.origin) {
    await context.close();
    assert.ok(requests.length > 0);
    assert.deepEqual(requests.filter((url) => new URL(url).origin !== origin), []);
  }

  // Opens the window address in a new tab and waits for the start-up poll to end.
  async function openWindow(address = launcher.address, options = {}) {
    const tab = await openTab(options);
    const poll = tab.page.waitForResponse(`${new URL(address).origin}/status`);
    await tab.page.goto(address);
    assert.equal((await poll).status(), 200);
    await waitUntilIdle(tab.page);
    return tab;
  }

  test('the printed address is handed to the desktop opener', async () => {
    let opened = [];
    for (let i = 0; i < 100 && opened.length === 0; ++i) {
      opened = await launcher.opened();
      if (opened.length === 0) await sleep(100);
    }
    assert.deepEqual(opened, [launcher.address]);
  });

  test('the window address loads the page, keeps the token in the tab and leaves "/"', async () => {
    const tab = await openWindow();
    const {page} = tab;
    assert.equal(page.url(), `${launcher.origin}/`);
    // The tab's history holds its blank start and "/" only: the entry was replaced, not added.
    assert.equal(await page.evaluate(() => history.length), 2);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('zarnek')), launcher.token);
    assert.deepEqual(await statusLine(page), {text: '', elements: 0});
    assert.deepEqual(await buttonStates(page), allEnabled);

    await page.goBack();
    assert.equal(page.url(), 'about:blank');
    await page.goForward();
    assert.equal(page.url(), `${launcher.origin}/`);
    await waitUntilIdle(page);
    await closeTab(tab);
  });

  test('the panel sits in the middle of a desktop window and fits a phone screen', async () => {
    for (const [size, options] of Object.entries(viewports)) {
      const tab = await openWindow(launcher.address, options);
      const {page} = tab;
      await screenshot(page, `window-${size}`);
      const layout = await page.evaluate(() => {
        const box = (element) => element.getBoundingClientRect();
        const panel = box(document.querySelector('main'));
        const field = box(document.querySelector('#server'));
        const submit = box(document.querySelector('button[type="submit"]'));
        const form = box(document.querySelector('form'));
        return {
          width: innerWidth,
          scrollWidth: document.documentElement.scrollWidth,
          panelWidth: panel.width,
          // The gaps around the panel: left, right, above, below.
          gaps: [panel.left, innerWidth - panel.right, panel.top, innerHeight - panel.bottom],
          inside: [...document.querySelectorAll('main > *, main button, main input')].map(box)
              .every((child) => child.left >= panel.left && child.right <= panel.right),
          // The field fills its row up to the 8 px gap before the submit button.
          fieldRow: [field.top - submit.top, submit.left - field.right, form.right - submit.right],
          fieldWidth: field.width,
        };
      });
      const near = (actual, expected) => Math.abs(actual - expected) <= 1;
      const seen = `${size}: ${JSON.stringify(layout)}`;
      // No sideways scrolling, and nothing sticks out of the panel.
      assert.equal(layout.scrollWidth, layout.width, seen);
      assert.ok(layout.inside, seen);
      // 92% of the width, at most 660 px, centred; also from top to bottom when it fits.
      assert.ok(near(layout.panelWidth, Math.min(layout.width * 0.92, 660)), seen);
      const [left, right, top, bottom] = layout.gaps;
      assert.ok(near(left, right), seen);
      if (top >= 24 && bottom >= 24) assert.ok(near(top, bottom), seen);
      assert.ok(near(layout.fieldRow[0], 0) && near(layout.fieldRow[1], 8) &&
          near(layout.fieldRow[2], 0) && layout.fieldWidth > 0, seen);
      await closeTab(tab);
    }
  });

  test('the document holds the panel, in order, and the script after it', async () => {
    const tab = await openWindow();
    const document = await tab.page.evaluate(() => ({
      lang: window.document.documentElement.lang,
      charset: window.document.characterSet,
      viewport: window.document.querySelector('meta[name="viewport"]')?.content,
      title: window.document.title,
      body: [...window.document.body.children].map((element) => element.localName),
      inlineScript: !window.document.querySelector('script').hasAttribute('src'),
    }));
    assert.deepEqual(document, {
      lang: 'ru',
      charset: 'UTF-8',
      viewport: 'width=device-width,initial-scale=1',
      title: 'Zarnek Launcher',
      body: ['main', 'script'],
      inlineScript: true,
    });
    const panel = await tab.page.evaluate(
        `(${describeElement.toString()})(document.querySelector('body > main'))`);
    assert.deepEqual(panel, expectedPanel);
    await closeTab(tab);
  });

  test('a reload of the tab goes on with the token from session storage', async () => {
    const tab = await openWindow();
    const {page} = tab;
    const poll = page.waitForResponse(`${launcher.origin}/status`);
    await page.reload();
    assert.equal((await poll).status(), 200);
    await waitUntilIdle(page);
    assert.equal(page.url(), `${launcher.origin}/`);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('zarnek')), launcher.token);
    assert.deepEqual(await statusLine(page), {text: '', elements: 0});
    await closeTab(tab);
  });

  test('the bare address in a fresh tab asks for the launcher\'s address', async () => {
    const tab = await openTab();
    const {page} = tab;
    // Holds the start-up poll on its way to the launcher long enough to look at the buttons.
    let whilePolling;
    await page.route(`${launcher.origin}/status`, async (route) => {
      whilePolling = await buttonStates(page);
      await route.continue();
    });
    const poll = page.waitForResponse(`${launcher.origin}/status`);
    await page.goto(`${launcher.origin}/`);
    assert.equal((await poll).status(), 403);
    await waitForStatusLine(page, texts.openFromLauncher);
    await waitUntilIdle(page);
    assert.deepEqual(whilePolling, allDisabled);
    assert.deepEqual(await statusLine(page), {text: texts.openFromLauncher, elements: 0});
    assert.equal(await page.evaluate(() => sessionStorage.getItem('zarnek')), null);
    await closeTab(tab);
  });

  test('each action button posts with the token and shows the launcher\'s reply', async () => {
    const tab = await openWindow();
    const {page} = tab;
    const sent = [];
    page.on('request', (request) => sent.push(new URL(request.url()).pathname));
    for (const name of actionButtons) {
      const [request] = await Promise.all([
        page.waitForRequest(`${launcher.origin}/${name}`),
        page.click(`[data-action="${name}"]`),
      ]);
      const headers = await request.allHeaders();
      assert.equal(request.method(), 'POST', name);
      assert.equal(headers['x-zarnek'], launcher.token, name);
      assert.equal(headers.origin, launcher.origin, name);
      assert.equal(request.postData(), null, name);
      const body = await (await request.response()).text();
      assert.notEqual(body, '', name);
      await waitUntilIdle(page);
      assert.deepEqual(await statusLine(page), {text: body, elements: 0}, name);
    }
    // Without Horizon every action is refused, so no status loop follows any of them.
    assert.deepEqual(sent, actionButtons.map((name) => `/${name}`));
    await closeTab(tab);
  });

  test('the connect form sends the trimmed address and keeps a refused one out of storage',
      async () => {
        const tab = await openWindow();
        const {page} = tab;
        const stored = 'play.example.org:25565';
        await page.evaluate((value) => localStorage.setItem('zarnek-server', value), stored);
        await page.reload();
        await waitUntilIdle(page);
        assert.equal(await page.inputValue('#server'), stored);

        const cases = [
          {typed: '  mc.example.net:25566\t', sent: 'mc.example.net:25566', submit: 'click'},
          {typed: '   ', sent: '', submit: 'enter'},
          {typed: 'сервер.рф', sent: 'сервер.рф', submit: 'click'},
          {typed: '<b>bad</b> address', sent: '<b>bad</b> address', submit: 'enter'},
        ];
        for (const {typed, sent, submit} of cases) {
          await page.fill('#server', typed);
          const [request] = await Promise.all([
            page.waitForRequest(`${launcher.origin}/connect`),
            submit === 'click' ? page.click('button[type="submit"]') : page.press('#server', 'Enter'),
          ]);
          const headers = await request.allHeaders();
          assert.equal(request.method(), 'POST', typed);
          assert.equal(headers['x-zarnek'], launcher.token, typed);
          assert.equal(request.postDataBuffer()?.toString('utf8') ?? '', sent, typed);
          const reply = await request.response();
          const body = await reply.text();
          assert.ok(!reply.ok(), `${typed}: ${reply.status()}`);
          await waitUntilIdle(page);
          assert.deepEqual(await statusLine(page), {text: body, elements: 0}, typed);
          assert.equal(page.url(), `${launcher.origin}/`, typed);
          assert.equal(await page.evaluate(() => localStorage.getItem('zarnek-server')), stored,
              typed);
        }

        // An empty field is not submitted: the only request that leaves is the next click's.
        const sent = [];
        page.on('request', (request) => sent.push(new URL(request.url()).pathname));
        await page.fill('#server', '');
        await page.click('button[type="submit"]');
        await Promise.all([
          page.waitForResponse(`${launcher.origin}/install`),
          page.click('[data-action="install"]'),
        ]);
        await waitUntilIdle(page);
        assert.deepEqual(sent, ['/install']);
        await closeTab(tab);
      });

  test('an action after the launcher has gone says the link is broken', async () => {
    const own = await startLauncher();
    try {
      const triggers = ['[data-action="play"]', 'button[type="submit"]'];
      const tabs = [];
      for (const trigger of triggers) tabs.push({trigger, ...await openWindow(own.address)});
      await own.stop();
      for (const tab of tabs) {
        await tab.page.fill('#server', 'mc.example.net');
        const failed = tab.page.waitForEvent('requestfailed');
        await tab.page.click(tab.trigger);
        await failed;
        await waitForStatusLine(tab.page, texts.linkBroken);
        await waitUntilIdle(tab.page);
        assert.deepEqual(await statusLine(tab.page), {text: texts.linkBroken, elements: 0});
        assert.equal(await tab.page.evaluate(() => localStorage.getItem('zarnek-server')), null);
        await closeTab(tab, own.origin);
      }
    } finally {
      await own.stop();
    }
  });
});
