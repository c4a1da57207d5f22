/*
 * Tests the decoding of the launcher's JSON replies into Instance records: decodeInstanceList
 * reads a whole list, and decodeInstanceInto lays one object over a record the caller already
 * holds. The expected records list the fields in the order ID, Name, Home, Kind, Version, Java.
 * Java is the one field kept as raw JSON text, while the others must be strings. Failures come
 * back as Russian texts that name the byte, the list position or the field at fault.
 */
#include "horizon/instance_json.h"

#include <gtest/gtest.h>

namespace zarnek {
namespace {

// Builds a record whose first five fields are empty and whose sixth field, Java, holds the given
// text.
Instance javaOnly(std::string java) {
  return {"", "", "", "", "", std::move(java)};
}

// Both "null" and an array with only whitespace inside decode to an empty list. Keys match
// whatever their case, so "Name" and "NAME" both set the same field. A JSON null on Java still
// records the text "null", while a null on any other field leaves the earlier value in place.
TEST(DecodeInstanceList, ReadsKeysInDocumentOrderWithoutRegardToCase) {
  struct Case {
    std::string_view reply;
    std::vector<Instance> records;
  };
  const Case cases[] = {
      {"null", {}},
      {" [ ] \n", {}},
      {R"([{"id":"1","NAME":"Zarnek","home":"C:\\Games\\Z","kInD":"own","Version":"1.21.1"}])",
       {{"1", "Zarnek", R"(C:\Games\Z)", "own", "1.21.1", ""}}},
      // The later of two keys wins, whatever their case; null keeps the earlier value.
      {R"([{"Name":"a","name":"b"},{"Name":"a","NAME":null}])",
       {{"", "b", "", "", "", ""}, {"", "a", "", "", "", ""}}},
      // Escapes in keys and values, unknown keys with awkward contents, a byte-order mark.
      {"\xEF\xBB\xBF"
       R"([{"\u0049D":"\u0437\n","Extra":{"x":["]}\"",{"y":null}]},"Kind":"own"}])",
       {{"з\n", "", "", "own", "", ""}}},
      // Java keeps its value's exact text, whatever its type; the last one counts.
      {R"([{"Java":{ "path" : "C:\\java",  "args":[1, 2] }},{"java":null},{"JAVA":"17"},)"
       R"({"Java":-1.5e3,"Name":"x"},{"Java":false},{"Java":[],"java":true}])",
       {javaOnly(R"({ "path" : "C:\\java",  "args":[1, 2] })"),
        javaOnly("null"),
        javaOnly(R"("17")"),
        {"", "x", "", "", "", "-1.5e3"},
        javaOnly("false"),
        javaOnly("true")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const Result<std::vector<Instance>> result = decodeInstanceList(c.reply);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, c.records);
  }
}

// Byte positions point at the spot where parsing stopped: "[] []" is refused at byte 4 because
// text after a complete value counts as an error. List positions in the messages start at 1.
TEST(DecodeInstanceList, RefusesAnythingButAListOfRecords) {
  struct Case {
    std::string_view reply;
    std::string_view error;
  };
  const Case cases[] = {
      {"", "пустой ответ вместо JSON"},
      {"[{]", "неверный JSON около байта 3"},
      {"[] []", "неверный JSON около байта 4"},
      {R"({"ID":"1"})", "ожидался список профилей, получено: объект"},
      {R"("x")", "ожидался список профилей, получено: строка"},
      {R"([{"ID":"1"}, null])", "профиль №2 в списке: ожидался объект, получено: null"},
      {R"([{"ID":5}])", "поле ID профиля: ожидалась строка, получено: число"},
      {R"([{"home":["C:\\"]}])", "поле Home профиля: ожидалась строка, получено: список"},
      {R"([{"Name":"Zarnek","kind":true}])",
       "поле Kind профиля: ожидалась строка, получено: логическое значение"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(decodeInstanceList(c.reply).error().text(), c.error);
  }
}

// Every case starts from the same listed record. On any error the record must come back unchanged,
// even when a valid ID comes before the bad Name, so a failed call leaves no partial update
// behind. A null Version keeps "1.20.1", and "{}" changes nothing.
TEST(DecodeInstanceInto, LaysOneObjectOverTheRecord) {
  const Instance listed{"", "Zarnek", "/games/zarnek", "own", "1.20.1", ""};
  struct Case {
    std::string_view reply;
    Instance record;  // after the call
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"ID":"c1","Version":null,"Java":null})",
       {"c1", "Zarnek", "/games/zarnek", "own", "1.20.1", "null"},
       ""},
      {"{}", listed, ""},
      {R"([{"ID":"c1"}])", listed, "ожидался профиль (объект JSON), получено: список"},
      {"null", listed, "ожидался профиль (объект JSON), получено: null"},
      {R"({"ID":"c1","Name":7})", listed, "поле Name профиля: ожидалась строка, получено: число"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Instance record = listed;
    const Result<void> decoded = decodeInstanceInto(c.reply, record);
    // The success flag and the error text are checked apart, so a success that still carries a
    // message fails the test, and so does a failure without one.
    EXPECT_EQ(!decoded, !c.error.empty());
    EXPECT_EQ(decoded ? std::string() : decoded.error().text(), c.error);
    EXPECT_EQ(record, c.record);
  }
}

}  // namespace
}  // namespace zarnek
