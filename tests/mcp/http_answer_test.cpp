#include "mcp/http_answer.h"

#include <gtest/gtest.h>
#include <vector>

namespace velmor::mcp {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

struct Router {
    std::optional<std::string> reply = std::string(R"({"ok":true})");
    std::string seenBody;
    int calls = 0;
    HttpAnswer operator()(const std::string& request) {
        return answerRequest(request, kToken, [this](std::string_view body, const RequestChannel&) {
            ++calls;
            seenBody = body;
            return reply;
        });
    }
};

std::string post(const std::string& path, const std::string& authorization, const std::string& body = "{}") {
    return "POST " + path + " HTTP/1.1\r\nContent-Type: application/json\r\n" + authorization +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string bearer() { return std::string("Authorization: Bearer ") + kToken + "\r\n"; }

TEST(HttpRouting, PreflightIsAnsweredWithTheFixedBytesForAnyPathWithoutAToken) {
    Router router;
    HttpAnswer answer = router("OPTIONS /anything HTTP/1.1\r\nOrigin: x\r\n\r\n");
    EXPECT_EQ(answer.bytes.size(), 174u);
    EXPECT_EQ(answer.bytes, kPreflightAnswer);
    EXPECT_TRUE(answer.closeImmediately);
    EXPECT_EQ(router.calls, 0);
}

TEST(HttpRouting, OnlyPostRequestsMentioningMcpReachTheMethodLayer) {
    Router router;
    EXPECT_TRUE(router("GET /mcp HTTP/1.1\r\n" + bearer() + "\r\n").bytes.starts_with("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_TRUE(router(post("/other", bearer())).bytes.ends_with(R"({"error":"not found"})"));
    // The path check is a plain search of the whole text.
    EXPECT_TRUE(router(post("/other", bearer(), R"({"url":"/mcp"})")).bytes.starts_with("HTTP/1.1 200 OK"));
    EXPECT_EQ(router.calls, 1);
}

TEST(HttpRouting, OnlyTheExactTokenInTheOneAuthorizationHeaderOpensTheEndpoint) {
    Router router;
    // Wrong path without a token is "not found", not "unauthorized".
    EXPECT_TRUE(router(post("/x", "")).bytes.starts_with("HTTP/1.1 404"));
    EXPECT_TRUE(router(post("/mcp", "")).bytes.ends_with(R"({"error":"unauthorized"})"));
    const std::string token = kToken;
    for (const std::string& refused : std::vector<std::string>{
             "Authorization: Bearer wrong\r\n",
             "Authorization: Bearer 0123456789ABCDEF0123456789ABCDEF\r\n",  // another letter case
             "Authorization: Bearer " + token + "-trailing\r\n",
             "Authorization: Bearer " + token.substr(1) + "\r\n",
             "Authorization: Basic " + token + "\r\n",
             "Authorization: " + token + "\r\n",
             "X-Authorization: Bearer " + token + "\r\n",
             "X-Note: Authorization: Bearer " + token + "\r\n",
             "Authorization : Bearer " + token + "\r\n",
             "Authorization: Bearer wrong\r\nAuthorization: Bearer " + token + "\r\n",
             "Authorization: Bearer " + token + "\r\nAuthorization: Bearer " + token + "\r\n",
         })
        EXPECT_TRUE(router(post("/mcp", refused)).bytes.starts_with("HTTP/1.1 401 Unauthorized")) << refused;
    // In the body, the token opens nothing either.
    EXPECT_TRUE(router(post("/mcp", "", "Authorization: Bearer " + token)).bytes.starts_with("HTTP/1.1 401"));
    EXPECT_EQ(router.calls, 0);

    for (const std::string& accepted : std::vector<std::string>{bearer(), "AUTHORIZATION: BEARER " + token + "\r\n",
                                                                "authorization:bearer \t" + token + " \r\n"})
        EXPECT_TRUE(router(post("/mcp", accepted)).bytes.starts_with("HTTP/1.1 200")) << accepted;
    EXPECT_EQ(router.calls, 3);
    EXPECT_FALSE(carriesBearerToken("POST /mcp HTTP/1.1\r\nAuthorization: Bearer ", ""));
}

TEST(HttpRouting, TheHeadersAloneSettleEveryRefusal) {
    EXPECT_EQ(answerFromHeaders("OPTIONS * HTTP/1.1", kToken)->bytes, kPreflightAnswer);
    EXPECT_TRUE(answerFromHeaders("GET /mcp HTTP/1.1", kToken)->bytes.starts_with("HTTP/1.1 404"));
    EXPECT_TRUE(answerFromHeaders("POST /other HTTP/1.1", kToken)->bytes.starts_with("HTTP/1.1 404"));
    EXPECT_TRUE(answerFromHeaders("POST /mcp HTTP/1.1", kToken)->bytes.starts_with("HTTP/1.1 401"));
    // With the token the body is needed: it may yet name /mcp.
    EXPECT_FALSE(answerFromHeaders("POST /other HTTP/1.1\r\n" + bearer().substr(0, bearer().size() - 2), kToken));
}

TEST(HttpRouting, TheBodyAfterTheHeadersIsHandedOnAndItsAnswerShaped) {
    Router router;
    HttpAnswer answer = router(post("/mcp", bearer(), R"({"id":1})"));
    EXPECT_EQ(router.seenBody, R"({"id":1})");
    EXPECT_EQ(answer.bytes, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n"
                            "Content-Length: 11\r\n\r\n{\"ok\":true}");
    EXPECT_FALSE(answer.closeImmediately);

    router.reply.reset();
    EXPECT_EQ(router(post("/mcp", bearer())).bytes,
              "HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n"
              "Content-Length: 0\r\n\r\n");
    EXPECT_TRUE(router("POST /mcp HTTP/1.1\r\n" + bearer()).bytes.ends_with(R"({"error":"no body"})"));
    // The length counts bytes, not characters.
    EXPECT_NE(formatResponse(200, "☃").find("Content-Length: 3\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velmor::mcp
