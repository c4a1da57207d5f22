// The window's game flows against the built launcher, which drives the Horizon simulator in place
// of Horizon and installs the carried copies of the pack files: a started game is followed through
// /status until it ends, and the actions that end at once show their reply and nothing more.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';
import {setTimeout as sleep} from 'node:timers/promises';
import {
  buttonStates, launchBrowser, linesShown, recordWindow, screenshot, startLauncher, statusLine,
  texts, viewports, waitForStatusLine, waitUntilIdle, windowLog,
} from './support.mjs';

const allEnabled = [false, false, false, false, false];
const allDisabled = [true, true, true, true, true];

const carriedCopy =
    'Использована проверенная встроенная копия: нужен публичный HTTPS-адрес релиза.';
const localCopy = 'Локальный пакет проверен.';
const hint = 'Откройте официальный лаунчер Horizon, войдите в аккаунт Microsoft с Minecraft: ' +
    'Java Edition и выполните «Prepare & play» для этой версии.';
const started = {
  play: 'Horizon запускает мир мастерской.',
  connect: 'Horizon подключается к серверу.',
};
// What a session reports, in this order, after the install message.
const steps = [
  'Официальный лаунчер загружает версию Horizon.',
  'Horizon готовит ресурсы из вашей Java Edition. При первом запуске это может занять ' +
      'несколько минут.',
  'Horizon запущен. После выхода можно изменить сборку.',
];
const launched = steps[2];
const ended = 'Игровая сессия завершена.';
const playingRefused = 'Сначала закройте текущую игру.\n';

// What the window showed from the click that started a game to its end, given the log of
// `recordWindow` started just before the click: "Подготовка…", the launcher's reply, then texts of
// the session (the install message, then each progress text behind it, as far as the polls caught
// them) and the outcome last. The second argument names the reply, the install message, the
// outcome, and the progress texts that the polls must have caught (steps that last long enough).
function assertGameFollowed(log, {reply, installMessage, outcome, caught = []}) {
  const [before, ...rest] = log;
  assert.deepEqual(before.buttons, allEnabled);
  // The buttons go off at the click and stay off until the outcome is there.
  assert.deepEqual(rest.slice(0, -1).map((entry) => entry.buttons),
      rest.slice(0, -1).map(() => allDisabled), JSON.stringify(log, null, 1));
  assert.deepEqual(rest.at(-1), {line: outcome, buttons: allEnabled});

  const lines = linesShown(rest);
  assert.deepEqual(lines.slice(0, 2), [texts.preparing, reply]);
  assert.equal(lines.at(-1), outcome);
  const session = [installMessage, ...steps.map((step) => `${installMessage} ${step}`)];
  let next = 0;
  for (const line of lines.slice(2, -1)) {
    const at = session.indexOf(line, next);
    assert.ok(at >= 0, `out of order or unknown: ${JSON.stringify(line)} in ${JSON.stringify(lines)}`);
    next = at + 1;
  }
  for (const step of caught) {
    assert.ok(lines.includes(`${installMessage} ${step}`), `${step}: ${JSON.stringify(lines)}`);
  }
}

// The install message of a session that ended normally: the local copy once the pack is in the
// profile, the carried copy the first time.
function installMessageOf(outcome) {
  const message = [localCopy, carriedCopy].find((m) => outcome === `${m} ${ended}`);
  assert.ok(message, `not the end of a game: ${JSON.stringify(outcome)}`);
  return message;
}

describe('window with the Horizon simulator', () => {
  let browser;
  // One launcher for the tests that can share it, with a fresh simulator state: the first game
  // installs and prepares a version, each in four steps of 500 ms, so that the polls catch each
  // progress text; a game lasts 4 s. The game folder's path holds markup, which the install reply
  // quotes.
  let launcher;
  // The other launchers' simulators take no time over their steps.
  const quick = {HORIZON_SIM_STEP_MS: '0'};

  before(async () => {
    browser = await launchBrowser();
    launcher = await startLauncher({
      horizon: {HORIZON_SIM_STEP_MS: '500', HORIZON_SIM_PLAY_SECONDS: '4'},
      simHomePrefix: 'sim-<b>home-',
    });
  });

  after(async () => {
    await browser?.close();
    await launcher?.stop();
  });

  // A tab in a context of its own that notes every request it sends; `close` checks that all of
  // them went to the launcher that served the window.
  async function openTab(options = {}) {
    const context = await browser.newContext(options);
    const requests = [];
    context.on('request', (request) => requests.push(request.url()));
    const page = await context.newPage();
    return {
      context, page, requests,
      // The paths of the requests sent from now on.
      sentFrom() {
        const start = requests.length;
        return () => requests.slice(start).map((url) => new URL(url).pathname);
      },
      async close(origin) {
        await context.close();
        assert.deepEqual(requests.filter((url) => new URL(url).origin !== origin), []);
      },
    };
  }

  // Opens the window of `own` in a new tab and waits for the start-up poll to end.
  async function openWindow(own = launcher, options = {}) {
    const tab = await openTab(options);
    await tab.page.goto(own.address);
    await waitUntilIdle(tab.page);
    return tab;
  }

  // Clicks `trigger` (a button, or "connect" to submit `address` from the form) and waits until
  // the action and any status loop after it have ended.
  async function act(page, trigger, address) {
    if (trigger === 'connect') {
      await page.fill('#server', address);
      await page.press('#server', 'Enter');
    } else {
      await page.click(`[data-action="${trigger}"]`);
    }
    await page.waitForFunction(
        (preparing) => document.querySelector('output').textContent !== preparing, texts.preparing);
    await waitUntilIdle(page);
  }

  test('install, mekanism and orders show the launcher\'s reply as text and never poll',
      async () => {
        const tab = await openWindow();
        const {page} = tab;
        const cases = [
          // The game folder's path holds "<b>", which has to show as typed.
          {action: 'install', reply: `Сборка установлена в ${launcher.profileHome}. ${carriedCopy}`},
          {action: 'mekanism', reply: 'Mekanism добавлен. В профиле Zarnek официального лаунчера ' +
              'подтвердите сборку нативного мода.'},
          // No game has made the world yet: the launcher's refusal, as it sent it.
          {action: 'orders', reply: 'Сначала запустите мир Zarnek, затем выйдите в меню и ' +
              'закройте игру.\n'},
          // The pack is in the profile now.
          {action: 'install', reply: `Сборка установлена в ${launcher.profileHome}. ${localCopy}`},
        ];
        assert.match(launcher.profileHome, /<b>home-/);
        for (const {action, reply} of cases) {
          const sent = tab.sentFrom();
          await act(page, action);
          assert.deepEqual(await statusLine(page), {text: reply, elements: 0}, action);
          // A status loop would have asked for /status before the buttons came back.
          assert.deepEqual(sent(), [`/${action}`], action);
        }
        await tab.close(launcher.origin);
      });

  test('a started game is followed every 900 ms until it ends, with the buttons off throughout',
      async () => {
        const tab = await openWindow(launcher, viewports.desktop);
        const {page} = tab;
        // Each poll's times, as the browser sends it and as its reply is handed back. The first
        // reply from the running game is held well past 900 ms, so that a timer running at a fixed
        // rate would ask again meanwhile.
        const polls = [];
        let held = false;
        await page.route(`${launcher.origin}/status`, async (route) => {
          const poll = {asked: Date.now()};
          polls.push(poll);
          const response = await route.fetch();
          if (!held && (await response.text()).includes(launched)) {
            held = true;
            await sleep(1500);
          }
          poll.answered = Date.now();
          await route.fulfill({response});
        });
        await recordWindow(page);
        const sent = tab.sentFrom();

        await page.click('[data-action="play"]');
        // A picture of the window while the game runs.
        await page.waitForFunction((text) =>
          document.querySelector('output').textContent.endsWith(text), launched);
        await screenshot(page, 'game-desktop');
        await page.waitForFunction((text) =>
          document.querySelector('output').textContent.endsWith(text), ended, {timeout: 60_000});
        await waitUntilIdle(page);

        const log = await windowLog(page);
        const outcome = log.at(-1).line;
        // The first game on this launcher: Horizon installs and prepares a version first.
        assertGameFollowed(log, {
          reply: started.play, installMessage: installMessageOf(outcome), outcome, caught: steps,
        });
        assert.ok(held, 'no poll saw the game running');
        assert.deepEqual(sent(), ['/play', ...polls.map(() => '/status')]);
        assert.ok(polls.length >= 3, `${polls.length} polls`);
        for (let i = 1; i < polls.length; ++i) {
          const gap = polls[i].asked - polls[i - 1].answered;
          assert.ok(gap >= 880, `poll ${i + 1} came ${gap} ms after the reply before it`);
        }

        // The game made the pack's world, so the orders go in now, again without a status loop.
        await page.unroute(`${launcher.origin}/status`);
        const afterGame = tab.sentFrom();
        await act(page, 'orders');
        assert.deepEqual(await statusLine(page), {
          text: `Заказы установлены. ${carriedCopy} Откройте мир Zarnek заново.`, elements: 0,
        });
        assert.deepEqual(afterGame(), ['/orders']);
        await tab.close(launcher.origin);
      });

  test('an accepted connect is stored; other tabs see the game and get the refusal', async () => {
    // A tab opened before the game keeps its buttons.
    const other = await openWindow();
    const tab = await openWindow();
    const {page} = tab;
    await recordWindow(page);
    const address = 'mc.example.net:25565';
    await page.fill('#server', ` \t ${address}  `);
    const [connect] = await Promise.all([
      page.waitForRequest(`${launcher.origin}/connect`),
      page.press('#server', 'Enter'),
    ]);
    assert.equal(connect.postData(), address);
    assert.equal((await connect.response()).status(), 200);
    await page.waitForFunction((stored) => localStorage.getItem('zarnek-server') === stored, address);

    // A window opened during the game follows it with its buttons off, like a reload would.
    const late = await openTab(viewports.phone);
    const firstPoll = late.page.waitForResponse(`${launcher.origin}/status`);
    await late.page.goto(launcher.address);
    const state = await (await firstPoll).json();
    assert.equal(state.playing, true, 'the game ended before the late window asked');
    await recordWindow(late.page);
    await late.page.waitForFunction((text) =>
      document.querySelector('output').textContent.endsWith(text), launched);
    await screenshot(late.page, 'game-phone');

    // The tab that kept its buttons is refused while the game runs, and shows the refusal as sent.
    const sent = other.sentFrom();
    await act(other.page, 'install');
    assert.deepEqual(await statusLine(other.page), {text: playingRefused, elements: 0});
    assert.deepEqual(sent(), ['/install']);

    await page.waitForFunction((text) =>
      document.querySelector('output').textContent.endsWith(text), ended, {timeout: 60_000});
    await waitUntilIdle(page);
    const log = await windowLog(page);
    const outcome = log.at(-1).line;
    assertGameFollowed(log, {
      reply: started.connect, installMessage: installMessageOf(outcome), outcome, caught: [launched],
    });

    await waitUntilIdle(late.page);
    const lateLog = await windowLog(late.page);
    assert.deepEqual(lateLog.slice(0, -1).map((entry) => entry.buttons),
        lateLog.slice(0, -1).map(() => allDisabled));
    assert.deepEqual(lateLog.at(-1), {line: outcome, buttons: allEnabled});

    await page.reload();
    await waitUntilIdle(page);
    assert.equal(await page.inputValue('#server'), address);
    assert.deepEqual(await statusLine(page), {text: outcome, elements: 0});
    await Promise.all([other, tab, late].map((t) => t.close(launcher.origin)));
  });

  // Games that Horizon does not get going: the outcome is the launcher's error text, shown as text.
  const failedGames = [
    {
      name: 'Horizon fails to start the game; the accepted address stays stored',
      horizon: {...quick, HORIZON_SIM_FAIL: 'play'},
      trigger: 'connect',
      outcome: `${carriedCopy} ${hint} Подробности в окне лаунчера. ` +
          'simulated failure of the play command',
    },
    {
      name: 'Horizon asks to prepare a version whose name holds markup',
      horizon: {...quick, HORIZON_SIM_VERSION: '<b>1.21</b>', HORIZON_SIM_INSTALLED: '<b>1.21</b>'},
      trigger: 'play',
      outcome: `${carriedCopy} ${hint} Подробности в окне лаунчера. Minecraft <b>1.21</b> has ` +
          'not been prepared from your Java Edition.\nTo prepare it, run:\n' +
          '  horizon-launcher prepare --version <b>1.21</b>',
    },
  ];
  for (const {name, horizon, trigger, outcome} of failedGames) {
    test(`a failed game shows the launcher's error: ${name}`, async () => {
      const own = await startLauncher({horizon});
      try {
        const tab = await openWindow(own);
        const {page} = tab;
        await recordWindow(page);
        await act(page, trigger, ' 127.0.0.1:25565 ');
        assertGameFollowed(await windowLog(page), {
          reply: started[trigger], installMessage: carriedCopy, outcome,
        });
        assert.deepEqual(await statusLine(page), {text: outcome, elements: 0});
        assert.equal(await page.evaluate(() => localStorage.getItem('zarnek-server')),
            trigger === 'connect' ? '127.0.0.1:25565' : null);
        await tab.close(own.origin);
      } finally {
        await own.stop();
      }
    });
  }

  test('a launcher that goes away during a game leaves the link-broken text', async () => {
    const own = await startLauncher({horizon: {...quick, HORIZON_SIM_PLAY_SECONDS: '600'}});
    try {
      const tab = await openWindow(own);
      const {page} = tab;
      await page.click('[data-action="play"]');
      await waitForStatusLine(page, `${carriedCopy} ${launched}`);
      assert.deepEqual(await buttonStates(page), allDisabled);
      await own.stop();
      await waitForStatusLine(page, texts.linkBroken);
      await waitUntilIdle(page);
      await tab.close(own.origin);
    } finally {
      await own.stop();
    }
  });
});
