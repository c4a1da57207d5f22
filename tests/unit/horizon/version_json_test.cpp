/*
 * Tests decodeInstalledVersions and decodeInstallReply against launcher replies, covering accepted
 * shapes and the exact Russian error texts for rejected ones. Keys are matched without regard to
 * case, a later key overrides an earlier one unless its value is null, and unknown keys are
 * ignored.
 */
#include "horizon/version_json.h"

#include <gtest/gtest.h>

namespace zarnek {
namespace {

TEST(DecodeInstalledVersions, ReadsTheListLikeTheProfileReplies) {
  struct Case {
    std::string_view reply;
    std::vector<std::string> installed;
  };
  const Case cases[] = {
      {"null", {}},
      {"{}", {}},
      {R"({"Installed":null,"Other":[1]})", {}},
      {R"({"installed":["1.20.1","1.21\u002e1"]})", {"1.20.1", "1.21.1"}},
      // The later key wins; null keeps the earlier value.
      {R"({"Installed":["a"],"INSTALLED":["b","c"],"installed":null})", {"b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const Result<std::vector<std::string>> result = decodeInstalledVersions(c.reply);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, c.installed);
  }
}

// The version position in the error text counts from 1, so the second list element is reported as
// №2.
TEST(DecodeInstalledVersions, RefusesOtherShapes) {
  struct Case {
    std::string_view reply;
    std::string_view error;
  };
  const Case cases[] = {
      {"", "пустой ответ вместо JSON"},
      {R"({"Installed":[})", "неверный JSON около байта 15"},
      {R"([])", "ожидался объект JSON, получено: список"},
      {R"({"Installed":"1.20.1"})", "поле Installed: ожидался список, получено: строка"},
      {R"({"Installed":["1.20.1",null]})",
       "версия №2 в поле Installed: ожидалась строка, получено: null"},
      {R"({"Installed":["1.20.1","1.21\u0000x"]})",
       "версия №2 в поле Installed содержит нулевой байт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(decodeInstalledVersions(c.reply).error().text(), c.error);
  }
}

TEST(DecodeInstallReply, ReadsTheVersionAndWhetherItIsPrepared) {
  struct Case {
    std::string_view reply;
    InstallReply decoded;
    std::string_view error;
  };
  // InstallReply holds the installed version and the prepared flag; a null Prepared keeps the
  // earlier true, and an unknown Size key is ignored.
  const Case cases[] = {
      {R"({"Installed":"1.21.1"})", {"1.21.1", false}, ""},
      {R"({"installed":"1.21.1","prepared":true,"Prepared":null,"Size":12})", {"1.21.1", true}, ""},
      {R"({"Installed":"a","INSTALLED":"b","Prepared":true,"PREPARED":false})", {"b", false}, ""},
      {"null", {"", false}, ""},
      {R"(["1.21.1"])", {}, "ожидался объект JSON, получено: список"},
      {R"({"Installed":1.21})", {}, "поле Installed: ожидалась строка, получено: число"},
      {R"({"Installed":"1.21.1","Prepared":"true"})",
       {},
       "поле Prepared: ожидалось логическое значение, получено: строка"},
      {R"({"Installed":"1.21.1\u0000--x"})", {}, "поле Installed содержит нулевой байт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const Result<InstallReply> result = decodeInstallReply(c.reply);
    // On success the error text is expected to be empty, so one comparison covers both outcomes.
    EXPECT_EQ(result.error().text(), c.error);
    if (result) {
      EXPECT_EQ(*result, c.decoded);
    }
  }
}

}  // namespace
}  // namespace zarnek
