/*
 * Tests selectProfile and validProfile. selectProfile is pointed at a generated shell script
 * standing in for horizon-launcher, which logs each argument list to "<script>.calls" and answers
 * "--json instance list" and "--json instance create Zarnek" with canned text. For each case the
 * test checks both the call log, showing whether create was run, and the returned Instance or
 * error text. validProfile is checked field by field against one valid record.
 */
#include "horizon/profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/temp_folder.h"

namespace zarnek {
namespace {

using testing::TempFolder;

// The single refusal text every invalid-profile case expects, whether the profile came from the
// list or from create.
const std::string refused = "Для Zarnek нужен отдельный профиль Horizon с игровой папкой.";
// echo "$*" writes each call's arguments followed by a newline, so the call log is these lines
// joined in call order.
const std::string listCall = "--json instance list\n";
const std::string createCall = "--json instance create Zarnek\n";

// Shell text that prints `json` exactly.
std::string reply(const std::string& json) {
  return "cat <<'JSON'\n" + json + "\nJSON";
}

// A stand-in for horizon-launcher: it appends each call's arguments to "<itself>.calls" and
// answers the list and create commands with the given shell text.
std::string fakeHorizon(const TempFolder& folder, const std::string& name,
                        const std::string& onList, const std::string& onCreate) {
  // Any other argument list prints "unexpected" to stderr and exits 2, which surfaces as a failure
  // in the case's result.
  return folder.script(name,
                       "echo \"$*\" >> \"$0.calls\"\n"
                       "case \"$*\" in\n"
                       "'--json instance list')\n" +
                           onList +
                           "\n;;\n"
                           "'--json instance create Zarnek')\n" +
                           onCreate +
                           "\n;;\n"
                           "*) echo \"unexpected: $*\" >&2; exit 2;;\n"
                           "esac");
}

std::string readCalls(const std::string& program) {
  std::ifstream file(program + ".calls");
  std::ostringstream calls;
  calls << file.rdbuf();
  return calls.str();
}

TEST(Profile, SelectsCreatesAndValidatesThePacksOwnProfile) {
  TempFolder programs;
  const std::string zarnek = R"("Name":"Zarnek","Kind":"own","Home":"/games/zarnek")";
  const std::string created = R"({"ID":"new","Name":"Zarnek","Kind":"own","Home":"/games/new"})";
  // Field order is ID, Name, Home, Kind, Version, Java; the create reply carries no Version or
  // Java, so both stay empty.
  const Instance fromCreate{"new", "Zarnek", "/games/new", "own", "", ""};
  // Used as onCreate where create must not run; if it did, the call log would hold createCall and
  // the case would fail.
  const std::string unused = "exit 9";

  struct Case {
    std::string about;
    std::string onList;
    std::string onCreate;
    std::string calls;
    std::optional<Instance> record;  // nullopt when `error` is expected
    std::string error;
  };
  // Java is kept as the raw JSON text of the field: a literal null is stored as "null", an absent
  // field as an empty string.
  const Case cases[] = {
      {"a listed match is used as it is",
       reply(R"([{"ID":"z1",)" + zarnek + R"(,"Version":"1.21.1","Java":null}])"), unused, listCall,
       Instance{"z1", "Zarnek", "/games/zarnek", "own", "1.21.1", "null"}, ""},
      {"the first of two matches wins",
       reply(R"([{"ID":"first",)" + zarnek + R"(},{"ID":"second",)" + zarnek + "}]"), unused,
       listCall, Instance{"first", "Zarnek", "/games/zarnek", "own", "", ""}, ""},
      {"null list", reply("null"), reply(created), listCall + createCall, fromCreate, ""},
      {"empty list", reply("[]"), reply(created), listCall + createCall, fromCreate, ""},
      {"name case and kind must match exactly",
       reply(R"([{"ID":"a","Name":"zarnek","Kind":"own","Home":"/a"},)"
             R"({"ID":"b","Name":"Zarnek","Kind":"shared","Home":"/b"}])"),
       reply(created), listCall + createCall, fromCreate, ""},
      {"a match without ID is completed by the create reply",
       reply(R"([{"ID":"",)" + zarnek + R"(,"Version":"1.20.1"}])"), reply(R"({"id":"c1"})"),
       listCall + createCall, Instance{"c1", "Zarnek", "/games/zarnek", "own", "1.20.1", ""}, ""},
      {"a relative home is refused without creating",
       reply(R"([{"ID":"z1","Name":"Zarnek","Kind":"own","Home":"games/zarnek"}])"), unused,
       listCall, std::nullopt, refused},
      {"a Java setting of its own is refused",
       reply(R"([{"ID":"z1",)" + zarnek + R"(,"Java":{"path":"/usr/bin/java"}}])"), unused,
       listCall, std::nullopt, refused},
      {"a created profile must be valid too", reply("[]"),
       reply(R"({"ID":"new","Name":"Zarnek","Kind":"shared","Home":"/games/new"})"),
       listCall + createCall, std::nullopt, refused},
      {"list failure comes back unchanged", "echo 'нет связи' >&2; exit 1", unused, listCall,
       std::nullopt, "Horizon: нет связи (exit status 1)"},
      {"list reply that is not a list", reply(R"({"ID":"z1"})"), unused, listCall, std::nullopt,
       "Ответ Horizon: ожидался список профилей, получено: объект"},
      {"list element of the wrong type", reply(R"([{"ID":5}])"), unused, listCall, std::nullopt,
       "Ответ Horizon: поле ID профиля: ожидалась строка, получено: число"},
      {"create failure comes back unchanged", reply("[]"), "echo 'занято' >&2; exit 4",
       listCall + createCall, std::nullopt, "Horizon: занято (exit status 4)"},
      {"a listed ID with a NUL is refused, not cut",
       reply(R"([{"ID":"p1\u0000--x",)" + zarnek + "}]"), unused, listCall, std::nullopt, refused},
      {"a created home with a NUL is refused", reply("[]"),
       reply(R"({"ID":"new","Name":"Zarnek","Kind":"own","Home":"/games/new\u0000/x"})"),
       listCall + createCall, std::nullopt, refused},
      {"create reply that is a list has no prefix", reply("null"), reply("[" + created + "]"),
       listCall + createCall, std::nullopt, "ожидался профиль (объект JSON), получено: список"},
  };
  // Each case gets a script of its own name, so its .calls file starts empty rather than
  // collecting earlier cases' calls.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    const std::string path =
        fakeHorizon(programs, "horizon-launcher-" + std::to_string(++index), c.onList, c.onCreate);
    const Result<Instance> result = selectProfile(path);
    // Checked before the result so that a refused profile is also seen to have run no create call.
    EXPECT_EQ(readCalls(path), c.calls);
    if (c.record) {
      ASSERT_TRUE(result) << result.error().text();
      EXPECT_EQ(*result, *c.record);
    } else {
      EXPECT_EQ(result.error().text(), c.error);
    }
  }
}

TEST(ValidProfile, AcceptsOnlyTheOwnZarnekProfileWithAnAbsoluteHome) {
  const Instance good{"z1", "Zarnek", "/games/zarnek", "own", "1.21.1", ""};
  struct Case {
    std::string about;
    Instance record;
    bool valid;
  };
  // Copies the good record and applies one change, so each case differs from it in a single field.
  auto with = [&good](auto change) {
    Instance record = good;
    change(record);
    return record;
  };
  const Case cases[] = {
      {"complete", good, true},
      {"Java null", with([](Instance& r) { r.Java = "null"; }), true},
      {"no version", with([](Instance& r) { r.Version = ""; }), true},
      {"Java string", with([](Instance& r) { r.Java = R"("null")"; }), false},
      {"Java object", with([](Instance& r) { r.Java = "{}"; }), false},
      {"no ID", with([](Instance& r) { r.ID = ""; }), false},
      {"name case", with([](Instance& r) { r.Name = "ZARNEK"; }), false},
      {"kind", with([](Instance& r) { r.Kind = "Own"; }), false},
      {"relative home", with([](Instance& r) { r.Home = "games/zarnek"; }), false},
      {"no home", with([](Instance& r) { r.Home = ""; }), false},
      // A NUL would cut the command line or the path short, into another profile or folder.
      {"NUL in the ID", with([](Instance& r) { r.ID = std::string("p1\0--x", 6); }), false},
      {"NUL in the home", with([](Instance& r) { r.Home = std::string("/games/z\0/x", 11); }),
       false},
      {"NUL in the version", with([](Instance& r) { r.Version = std::string("1.21.1\0x", 8); }),
       false},
      {"NUL in the name", with([](Instance& r) { r.Name = std::string("Zarnek\0", 7); }), false},
      {"NUL in the kind", with([](Instance& r) { r.Kind = std::string("own\0", 4); }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(validProfile(c.record), c.valid) << c.about;
}

}  // namespace
}  // namespace zarnek
