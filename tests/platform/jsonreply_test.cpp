// The JSON lines of the outside player: answers, events, hostile lines.

#include <gtest/gtest.h>

#include <string>

#include "platform/jsonreply.h"

namespace {

TEST(JsonReply, AnswersAndEventsGiveTheirMembers) {
  auto m = ParseJsonObject(R"({"data":12.5,"request_id":7,"error":"success"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(JsonNumber(m->at("data")), 12.5);
  EXPECT_EQ(JsonNumber(m->at("request_id")), 7.0);
  EXPECT_EQ(JsonString(m->at("error")), "success");

  // Spaces around the object are allowed, and a nested value comes back as its raw text, not
  // parsed.
  auto e = ParseJsonObject(R"( {"event":"end-file","reason":"error","file_error":"no \"audio\"","x":{"a":[1,{"b":null}]}} )");
  ASSERT_TRUE(e);
  EXPECT_EQ(JsonString(e->at("event")), "end-file");
  EXPECT_EQ(JsonString(e->at("file_error")), "no \"audio\"");
  EXPECT_EQ(e->at("x"), R"({"a":[1,{"b":null}]})");
  EXPECT_EQ(JsonFlag("true"), true);
  EXPECT_EQ(JsonFlag("false"), false);
  // A value not of the asked type tests false: null is no flag and a quoted "3" is no number.
  EXPECT_FALSE(JsonFlag("null"));
  EXPECT_FALSE(JsonNumber("\"3\""));
  EXPECT_EQ(JsonNumber("-1e3"), -1000.0);
}

TEST(JsonReply, EscapesRoundTrip) {
  const std::string text = "Mötley \"Crüe\" \\ 東京\n\x01";
  const std::string quoted = JsonQuote(text);
  EXPECT_EQ(quoted.find('\n'), std::string::npos);
  EXPECT_EQ(JsonString(quoted), text);
  EXPECT_EQ(JsonString(R"("\u00e4\ud83c\udfb5")"), "ä\xF0\x9F\x8E\xB5");
  // The last argument becomes request_id, and the line ends in a newline so each request is one
  // line.
  EXPECT_EQ(JsonCommandLine({"loadfile", "/a \"b\".mp3", "replace"}, 3),
            "{\"command\":[\"loadfile\",\"/a \\\"b\\\".mp3\",\"replace\"],\"request_id\":3}\n");
}

TEST(JsonReply, MalformedLinesGiveNothing) {
  for (const char* bad : {"", "[]", "{", "{\"a\":}", "{\"a\":1,}", "{\"a\" 1}", "{\"a\":1} x", "{\"a\":\"\\u12\"}",
                          "{\"a\":\"\\ud800\"}", "{\"a\":\"unterminated}", "{a:1}", "{\"a\":[1,2}"}) {
    EXPECT_FALSE(ParseJsonObject(bad)) << bad;
  }
  // Nesting beyond the limit is refused, not followed down the stack.
  std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_FALSE(ParseJsonObject(deep));
  // Exactly kJsonMaxDepth nested arrays inside the object are still accepted.
  std::string ok = "{\"a\":" + std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']') + "}";
  EXPECT_TRUE(ParseJsonObject(ok));
}

}  // namespace
