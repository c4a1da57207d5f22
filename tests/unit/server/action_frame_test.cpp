// The five actions through the real server: the actions lock, the running-game refusal, the
// /connect body cap and the texts that each action answers with.
#include <gtest/gtest.h>

#include <functional>

#include "server_fixture.h"

namespace zarnek::testing {
namespace {

using ActionFrameTest = ServerFixture;

// These three fixed replies are compared against whole bodies. Error bodies in these tests end in
// a newline; the success bodies checked below do not.
const std::string busy = "Операция уже выполняется.\n";
const std::string gameRunning = "Сначала закройте текущую игру.\n";
const std::string badAddress = "Укажите игровое доменное имя или IP и, при необходимости, порт.\n";

TEST_F(ActionFrameTest, AnswersEachActionWithItsSuccessText) {
  // The orders outcome is set first because the expected /orders reply wraps this exact sentence
  // between two fixed ones.
  ops_.outcomes.orders = Result<std::string>("Пакет скачан по HTTPS и проверен по SHA-256.");
  struct Case {
    const char* path;
    std::string text;
    std::string call;
  };
  // Each case pairs a path with its exact reply and with the last call the fake operations
  // recorded. A route that answers with another action's text or runs another operation fails
  // here.
  const Case cases[] = {
      {"/install", "Сборка установлена в /home/player/zarnek. Локальный пакет проверен.",
       "install p-1"},
      {"/orders",
       "Заказы установлены. Пакет скачан по HTTPS и проверен по SHA-256. Откройте мир Zarnek "
       "заново.",
       "orders p-1"},
      {"/mekanism",
       "Mekanism добавлен. В профиле Zarnek официального лаунчера подтвердите сборку нативного "
       "мода.",
       "mekanism /opt/horizon/horizon-launcher p-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Response response = post(c.path);
    EXPECT_EQ(response.result_int(), 200);
    EXPECT_EQ(response[boost::beast::http::field::content_type], "text/plain; charset=utf-8");
    EXPECT_EQ(response.body(), c.text);
    EXPECT_EQ(ops_.calls().back(), c.call);
  }
  EXPECT_EQ(record_.status().result, "") << "these actions leave the session state alone";
}

// Each failure must give a 400 whose body is the arranged error text plus one newline, with
// nothing added. The /install that follows must get 200, which shows the failed action gave the
// lock back.
TEST_F(ActionFrameTest, SendsTheFirstErrorTextAloneAndFreesTheLock) {
  struct Case {
    const char* note;
    std::function<void(FakeOperations::Outcomes&)> arrange;
    const char* path;
    std::string body;
  };
  const Case cases[] = {
      {"no horizon-launcher",
       [](FakeOperations::Outcomes& o) { o.horizon = Error::failure("нет Horizon"); }, "/install",
       "нет Horizon\n"},
      {"unusable profile",
       [](FakeOperations::Outcomes& o) { o.profile = Error::failure("нет профиля"); }, "/play",
       "нет профиля\n"},
      {"install fails",
       [](FakeOperations::Outcomes& o) { o.install = Error::failure("диск полон"); }, "/install",
       "диск полон\n"},
      {"orders fail", [](FakeOperations::Outcomes& o) { o.orders = Error::failure("нет мира"); },
       "/orders", "нет мира\n"},
      {"Horizon refuses Mekanism",
       [](FakeOperations::Outcomes& o) {
         // The doubled space stays in the expected body: the error text reaches the page
         // unchanged, including its empty part.
         o.mekanism = Error::failure("Horizon:  (exit status 1)");
       },
       "/mekanism", "Horizon:  (exit status 1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The arranged outcome applies only to this case's request and is cleared again before the
    // follow-up /install.
    c.arrange(ops_.outcomes);
    const Response response = post(c.path);
    EXPECT_EQ(response.result_int(), 400);
    EXPECT_EQ(response.body(), c.body);
    EXPECT_EQ(response["X-Content-Type-Options"], "nosniff");
    // Without this reset, the failure would also hit the follow-up request. For example, in the
    // "install fails" case the check for 200 would then get 400.
    ops_.outcomes = {};
    EXPECT_EQ(post("/install").result_int(), 200) << "the next action is accepted";
  }
  EXPECT_FALSE(record_.status().playing);
  EXPECT_EQ(record_.status().result, "") << "a failed play leaves the state as it was";
}

TEST_F(ActionFrameTest, RefusesASecondActionAtOnceWhileStatusAndPageStillAnswer) {
  // Closing the barrier holds the first /install inside the Horizon step. Waiting for one arrival
  // makes sure it is there before the second requests go out, so the 409s come from the lock and
  // not from timing.
  ops_.horizonBarrier.close();
  RawConnection first(port_);
  first.send(pageRequest("/install"));
  ASSERT_TRUE(ops_.horizonBarrier.awaitArrivals(1));

  for (const char* path : {"/install", "/play", "/orders", "/mekanism"}) {
    const Response second = post(path);
    EXPECT_EQ(second.result_int(), 409) << path;
    EXPECT_EQ(second.body(), busy);
  }
  // Status and the page are not behind the actions lock, so they still answer while an action is
  // held.
  EXPECT_EQ(post("/status").result_int(), 200);
  RawConnection page(port_);
  EXPECT_EQ(page.exchange("GET / HTTP/1.1\r\nHost: " + address_ + "\r\n\r\n").result_int(), 200);

  // Opening the barrier lets the held /install finish, and only then does its 200 arrive on the
  // first connection.
  ops_.horizonBarrier.open();
  EXPECT_EQ(first.receive().result_int(), 200);
  EXPECT_EQ(post("/orders").result_int(), 200) << "the lock is free again";
}

TEST_F(ActionFrameTest, AFailureThatEscapesTheActionStillFreesTheLock) {
  // The fake throws inside the Horizon step, so the action never returns normally. The server
  // closes the connection without a reply, and the flag is cleared so that the next /install runs
  // normally.
  ops_.throwInHorizon = true;
  RawConnection connection(port_);
  connection.send(pageRequest("/install"));
  EXPECT_TRUE(connection.closedByServer());
  ops_.throwInHorizon = false;
  EXPECT_EQ(post("/install").result_int(), 200);
}

// /play answers at once while the game goes on. The closed game barrier keeps the session open, so
// status reports playing:true.
TEST_F(ActionFrameTest, PlayRunsASessionThatThePageFollowsThroughStatus) {
  ops_.outcomes.gameReports = {"Horizon запущен. После выхода можно изменить сборку."};
  ops_.gameBarrier.close();
  const Response started = post("/play");
  EXPECT_EQ(started.result_int(), 200);
  EXPECT_EQ(started.body(), "Horizon запускает мир мастерской.");
  ASSERT_TRUE(ops_.gameBarrier.awaitArrivals(1));

  // While playing, the result is the install text followed by the game's report.
  EXPECT_EQ(post("/status").body(),
            "{\"playing\":true,\"result\":\"Локальный пакет проверен. Horizon запущен. После "
            "выхода можно изменить сборку.\"}\n");
  for (const char* path : {"/play", "/install", "/orders", "/mekanism"}) {
    const Response refused = post(path);
    EXPECT_EQ(refused.result_int(), 409) << path;
    EXPECT_EQ(refused.body(), gameRunning);
  }
  // The /connect body is not read while a game runs: an over-long one still gets the game text.
  EXPECT_EQ(post("/connect", std::string(5000, 'x')).body(), gameRunning);

  ops_.gameBarrier.open();
  // Waiting for the session end before reading the result matters: otherwise status could still
  // hold the running text.
  record_.awaitSessionEnd();
  EXPECT_EQ(record_.status().result, "Локальный пакет проверен. Игровая сессия завершена.");
  EXPECT_EQ(ops_.calls().back(), "game /opt/horizon/horizon-launcher p-1 --world Zarnek");
  EXPECT_EQ(post("/status").body(),
            "{\"playing\":false,\"result\":\"Локальный пакет проверен. Игровая сессия "
            "завершена.\"}\n");
}

TEST_F(ActionFrameTest, AFailedGameRunEndsTheSessionWithItsErrorText) {
  ops_.outcomes.game = Error::failure("Horizon не прочитал список версий: сбой");
  EXPECT_EQ(post("/play").result_int(), 200);
  record_.awaitSessionEnd();
  EXPECT_EQ(record_.status().result,
            "Локальный пакет проверен. Horizon не прочитал список версий: сбой");

  // A second session starts with a different install text and a closed barrier. Its result is
  // checked right after /play returns, while the game is still held.
  ops_.outcomes.install = Result<std::string>("Использована проверенная встроенная копия: x.");
  ops_.outcomes.game = {};
  ops_.gameBarrier.close();
  EXPECT_EQ(post("/play").result_int(), 200);
  EXPECT_EQ(record_.status().result, "Использована проверенная встроенная копия: x.")
      << "a new session replaces the old outcome at once";
}

TEST_F(ActionFrameTest, ConnectReadsItsBodyThroughTheCap) {
  // The body is two spaces, the 20-byte address and 278 more spaces: 2 + 20 + 278 = 300. The call
  // checked at the end shows the address arrives without the padding.
  const std::string padded = "  mc.example.org:25565" + std::string(278, ' ');
  ASSERT_EQ(padded.size(), 300u);
  struct Case {
    const char* note;
    std::string body;
    unsigned status;
    std::string reply;
  };
  const Case cases[] = {
      {"300 bytes reach the address check", padded, 200, "Horizon подключается к серверу."},
      {"300 bytes that stay too long", std::string(300, 'a'), 400, badAddress},
      {"an empty body", "", 400, badAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const Response response = post("/connect", c.body);
    EXPECT_EQ(response.result_int(), c.status);
    EXPECT_EQ(response.body(), c.reply);
    // Each accepted /connect starts a session. Waiting for it to end keeps the next case from
    // getting the running-game refusal.
    record_.awaitSessionEnd();
  }
  EXPECT_EQ(ops_.calls().back(),
            "game /opt/horizon/horizon-launcher p-1 --server mc.example.org:25565");
}

// A client that asks first gets "100 Continue" before it sends the body; the expectation is
// matched without regard to letter case.
TEST_F(ActionFrameTest, ConnectAnswersAnExpectationBeforeTheBody) {
  const std::string body = "mc.example.org";
  const std::string request = pageRequest("/connect", body);
  // pageRequest ends with a blank line and then the body. Cutting off the body and two more bytes
  // drops the blank line's CRLF, so the head ends after the last header line and can take one more
  // header.
  const std::string head = request.substr(0, request.size() - body.size() - 2);
  RawConnection connection(port_);
  connection.send(head + "Expect: 100-Continue\r\n\r\n");
  EXPECT_EQ(connection.receive().result_int(), 100);
  // exchange sends the body only after the interim 100 has been read, and returns the final
  // response.
  const Response response = connection.exchange(body);
  EXPECT_EQ(response.result_int(), 200);
  EXPECT_EQ(response.body(), "Horizon подключается к серверу.");
}

TEST_F(ActionFrameTest, AnOverlongConnectBodyIsRefusedAndTheConnectionClosed) {
  // The hex size 12d is 301. This is the same 301-byte body as the plain request, one byte past
  // the 300 that the previous test accepted.
  const std::string chunked = "POST /connect HTTP/1.1\r\nHost: " + address_ +
                              "\r\nOrigin: http://" + address_ + "\r\nX-Zarnek: " + testToken +
                              "\r\nTransfer-Encoding: chunked\r\n\r\n12d\r\n" +
                              std::string(301, 'a') + "\r\n0\r\n\r\n";
  for (const std::string& request : {pageRequest("/connect", std::string(301, 'a')), chunked}) {
    RawConnection connection(port_);
    const Response response = connection.exchange(request);
    EXPECT_EQ(response.result_int(), 400);
    EXPECT_EQ(response.body(), "Проверьте длину адреса.\n");
    EXPECT_FALSE(response.keep_alive());
    EXPECT_TRUE(connection.closedByServer());
  }
  EXPECT_TRUE(ops_.calls().empty()) << "nothing runs for a refused body";
  EXPECT_EQ(post("/install").result_int(), 200);
}

// Chunk framing counts toward the cap as well: an endless chunk header or extension, or many
// small chunks with long extensions, end in the refusal and a closed connection instead of in
// memory. A few short chunks still pass.
TEST_F(ActionFrameTest, ChunkFramingCountsTowardTheConnectCap) {
  const std::string head = "POST /connect HTTP/1.1\r\nHost: " + address_ + "\r\nOrigin: http://" +
                           address_ + "\r\nX-Zarnek: " + testToken +
                           "\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string shortChunks;
  // Each piece is shorter than 10 bytes, so its decimal length is also its hex chunk size. The 7 +
  // 7 + 6 = 20 data bytes carry 7-byte extensions.
  for (const std::string piece : {"mc.exam", "ple.org", ":25565"}) {
    shortChunks += std::to_string(piece.size()) + ";note=x\r\n" + piece + "\r\n";
  }
  shortChunks += "0\r\n\r\n";
  std::string extendedChunks;
  // Each chunk is "1;", 100 extension bytes, CRLF, one data byte and CRLF, which is 107 bytes.
  // Sixty chunks give 6420 framing bytes for only 60 bytes of data.
  for (int i = 0; i < 60; ++i) extendedChunks += "1;" + std::string(100, 'e') + "\r\na\r\n";
  extendedChunks += "0\r\n\r\n";
  struct Case {
    const char* note;
    std::string body;  // after the head
    unsigned status;
    std::string reply;
  };
  const Case cases[] = {
      {"short chunks with short extensions", shortChunks, 200, "Horizon подключается к серверу."},
      {"an endless chunk size", std::string(1 << 20, '0'), 400, "Проверьте длину адреса.\n"},
      {"an endless chunk extension", "1;" + std::string(1 << 20, 'e'), 400,
       "Проверьте длину адреса.\n"},
      {"60 bytes in chunks with long extensions", extendedChunks, 400, "Проверьте длину адреса.\n"},
      {"an endless trailer", "1\r\na\r\n0\r\nX-Trailer: " + std::string(1 << 20, 't'), 400,
       "Проверьте длину адреса.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    RawConnection connection(port_);
    // The server may answer and close before all is sent; what it has not read is then lost.
    boost::system::error_code ignored;
    // The write error is ignored on purpose: the server may refuse and close before the whole
    // request is sent.
    boost::asio::write(connection.socket(), boost::asio::buffer(head + c.body), ignored);
    const Response response = connection.receive();
    EXPECT_EQ(response.result_int(), c.status);
    EXPECT_EQ(response.body(), c.reply);
    // Keep-alive and closing are checked only for refusals. The accepted case may keep its
    // connection.
    if (c.status == 400) {
      EXPECT_FALSE(response.keep_alive());
      EXPECT_TRUE(connection.closedByServer());
    }
    record_.awaitSessionEnd();
  }
  // Only the short-chunks case reaches a game, so the last call must be its joined address.
  EXPECT_EQ(ops_.calls().back(),
            "game /opt/horizon/horizon-launcher p-1 --server mc.example.org:25565");
  EXPECT_EQ(post("/install").result_int(), 200) << "the lock is free again";
}

// Paths and Horizon's output may hold any bytes; what the page gets is UTF-8.
TEST_F(ActionFrameTest, RepliesCarryValidUtf8Only) {
  // Byte 0xff never occurs in UTF-8, so the reply carries U+FFFD in its place.
  ops_.outcomes.profile->Home = "/home/\xffplayer";
  EXPECT_EQ(post("/install").body(),
            "Сборка установлена в /home/\uFFFDplayer. Локальный пакет проверен.");
  // 0xc0 never starts a valid UTF-8 sequence. It and the byte after it are each replaced, which
  // gives two U+FFFD.
  ops_.outcomes.install = Error::failure("read /home/\xc0\xafx: Is a directory");
  EXPECT_EQ(post("/install").body(), "read /home/\uFFFD\uFFFDx: Is a directory\n");
}

// A system without a thread to give: the session cannot start.
class NoThreadsTest : public ServerFixture {
 protected:
  NoThreadsTest() : ServerFixture(HttpServerLimits{}, refuseToStart) {}
};

TEST_F(NoThreadsTest, AGameThatCannotStartEndsTheActionAndChangesNothing) {
  // This outcome is recorded first so the test can show that a session which fails to start leaves
  // it in place.
  record_.progress("the last outcome");
  for (const char* path : {"/play", "/connect"}) {
    SCOPED_TRACE(path);
    // Both paths get the same body: /connect needs the address, and /play gets it too.
    const Response response = post(path, "mc.example.org");
    EXPECT_EQ(response.result_int(), 400);
    // Only the prefix is fixed. Whatever follows "thread: " is not checked.
    EXPECT_TRUE(response.body().starts_with("Не удалось начать игровую сессию: thread: "))
        << response.body();
    const Launcher::Status status = record_.status();
    EXPECT_FALSE(status.playing);
    EXPECT_EQ(status.result, "the last outcome");
  }
  EXPECT_EQ(post("/install").result_int(), 200) << "neither the lock nor a game holds the server";
}

}  // namespace
}  // namespace zarnek::testing
