#include "mcp/http_answer.h"
#include "mcp/session_registry.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <gtest/gtest.h>
#include <vector>

namespace velmor::mcp {
namespace {

namespace http = boost::beast::http;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// The header block as the connection's parser hands it over.
RequestHeader parsed(const std::string& headerBlock) {
    http::request_parser<http::string_body> parser;
    parser.eager(false);
    boost::beast::error_code error;
    std::string text = headerBlock + "\r\n\r\n";
    parser.put(boost::asio::buffer(text), error);
    EXPECT_TRUE(parser.is_header_done()) << error.message() << " in " << headerBlock;
    return parser.get().base();
}

std::string bearer() { return std::string("\r\nAuthorization: Bearer ") + kToken; }

struct Admission {
    SessionRegistry sessions;
    std::variant<HttpAnswer, AdmittedRequest> operator()(const std::string& headerBlock) {
        return admitRequest(parsed(headerBlock), kToken, sessions);
    }
    int status(const std::string& headerBlock) {
        auto verdict = (*this)(headerBlock);
        if (auto* refusal = std::get_if<HttpAnswer>(&verdict)) return refusal->status;
        return 0;  // admitted
    }
    std::string header(const std::string& headerBlock, const std::string& name) {
        auto verdict = (*this)(headerBlock);
        for (const auto& [key, value] : std::get<HttpAnswer>(verdict).headers)
            if (key == name) return value;
        return "";
    }
};

// Every refusal settled by the headers, in the order the checks run: an earlier reason
// wins over a later one.
TEST(HttpAdmission, RefusalsFollowTheTransportRulesInTheirOrder) {
    Admission admit;
    const std::string post = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1";
    // Any Origin is a page in a browser, even with the token; "null" too.
    EXPECT_EQ(admit.status(post + bearer() + "\r\nOrigin: http://127.0.0.1:19820"), 403);
    EXPECT_EQ(admit.status(post + bearer() + "\r\nOrigin: null"), 403);
    EXPECT_EQ(admit.status("OPTIONS /mcp HTTP/1.1\r\nOrigin: https://example.com"), 403);
    // The path is exactly /mcp (a query is allowed); naming it elsewhere opens nothing.
    EXPECT_EQ(admit.status("POST /other HTTP/1.1" + bearer() + "\r\nX-Note: /mcp"), 404);
    EXPECT_EQ(admit.status("POST /mcpx HTTP/1.1" + bearer()), 404);
    EXPECT_EQ(admit.status("POST /mcp?x=1 HTTP/1.1" + bearer()), 0);
    // OPTIONS says what is allowed and grants no CORS.
    auto options = std::get<HttpAnswer>(admit("OPTIONS /mcp HTTP/1.1"));
    EXPECT_EQ(options.status, 204);
    std::string bytes = formatResponse(options, true);
    EXPECT_NE(bytes.find("Allow: GET, POST, DELETE, OPTIONS\r\n"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("Access-Control"), std::string::npos) << bytes;
    EXPECT_EQ(admit.status("PUT /mcp HTTP/1.1" + bearer()), 405);
    EXPECT_EQ(admit.header("PATCH /mcp HTTP/1.1" + bearer(), "Allow"), "GET, POST, DELETE, OPTIONS");
    // The token, before anything the body or the protocol would decide.
    EXPECT_EQ(admit.status(post + "\r\nMCP-Protocol-Version: 1999-01-01"), 401);
    EXPECT_EQ(admit.header(post, "WWW-Authenticate"), "Bearer");
    EXPECT_EQ(admit.status("GET /mcp HTTP/1.1\r\nAccept: text/event-stream"), 401);
    EXPECT_EQ(admit.status(post + bearer() + "\r\nMCP-Protocol-Version: 1999-01-01"), 400);
    for (const char* version : {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"})
        EXPECT_EQ(admit.status(post + bearer() + "\r\nMCP-Protocol-Version: " + version), 0) << version;
    // What the client accepts and sends.
    EXPECT_EQ(admit.status(post + bearer() + "\r\nAccept: text/html"), 406);
    EXPECT_EQ(admit.status(post + bearer() + "\r\nAccept: application/json;q=0, text/plain"), 406);
    EXPECT_EQ(admit.status("GET /mcp HTTP/1.1" + bearer() + "\r\nAccept: application/json"), 406);
    EXPECT_EQ(admit.status(post + bearer() + "\r\nContent-Type: text/plain"), 415);
    EXPECT_EQ(admit.status(post + bearer() + "\r\nContent-Type: application/json; charset=utf-8"), 0);
    // Sessions: an unknown id is 404, ending one needs one.
    EXPECT_EQ(admit.status(post + bearer() + "\r\nMcp-Session-Id: never-issued"), 404);
    EXPECT_EQ(admit.status("DELETE /mcp HTTP/1.1" + bearer()), 400);
    std::string id = admit.sessions.open("2025-06-18");
    EXPECT_EQ(admit.status(post + bearer() + "\r\nMcp-Session-Id: " + id), 0);
    ASSERT_TRUE(admit.sessions.end(id));
    EXPECT_EQ(admit.status("DELETE /mcp HTTP/1.1" + bearer() + "\r\nMcp-Session-Id: " + id), 404);
}

TEST(HttpAdmission, AdmittedRequestsSayWhatTheyAskForAndWhichAnswerFormsTheClientTakes) {
    Admission admit;
    std::string id = admit.sessions.open("2025-11-25");
    auto message = std::get<AdmittedRequest>(admit("POST /mcp HTTP/1.1" + bearer() + "\r\nMcp-Session-Id: " + id +
                                                   "\r\nAccept: application/json, text/event-stream"));
    EXPECT_EQ(message.kind, McpRequestKind::Message);
    EXPECT_EQ(message.session, id);
    EXPECT_TRUE(message.accepts.json && message.accepts.eventStream);
    auto streamOnly = std::get<AdmittedRequest>(admit("POST /mcp HTTP/1.1" + bearer() + "\r\nAccept: text/event-stream"));
    EXPECT_TRUE(!streamOnly.accepts.json && streamOnly.accepts.eventStream);
    // No preference stated is taken as both.
    for (const std::string& accept : {std::string(), std::string("\r\nAccept: */*")}) {
        auto lenient = std::get<AdmittedRequest>(admit("POST /mcp HTTP/1.1" + bearer() + accept));
        EXPECT_TRUE(lenient.accepts.json && lenient.accepts.eventStream) << accept;
        EXPECT_TRUE(lenient.session.empty());
    }
    EXPECT_EQ(std::get<AdmittedRequest>(admit("GET /mcp HTTP/1.1" + bearer() + "\r\nAccept: text/event-stream")).kind,
              McpRequestKind::OpenEventStream);
    EXPECT_EQ(std::get<AdmittedRequest>(admit("DELETE /mcp HTTP/1.1" + bearer() + "\r\nMcp-Session-Id: " + id)).kind,
              McpRequestKind::EndSession);
}

TEST(HttpAdmission, OnlyTheExactTokenInTheOneAuthorizationHeaderOpensTheEndpoint) {
    const std::string token = kToken;
    const std::string post = "POST /mcp HTTP/1.1\r\n";
    for (const std::string& refused : std::vector<std::string>{
             "Authorization: Bearer wrong",
             "Authorization: Bearer 0123456789ABCDEF0123456789ABCDEF",  // another letter case
             "Authorization: Bearer " + token + "-trailing",
             "Authorization: Bearer " + token.substr(1),
             "Authorization: Basic " + token,
             "Authorization: " + token,
             "X-Authorization: Bearer " + token,
             "X-Note: Authorization: Bearer " + token,
             "Authorization: Bearer wrong\r\nAuthorization: Bearer " + token,
             "Authorization: Bearer " + token + "\r\nAuthorization: Bearer " + token,
         })
        EXPECT_FALSE(carriesBearerToken(parsed(post + refused), kToken)) << refused;
    for (const std::string& accepted : std::vector<std::string>{"Authorization: Bearer " + token,
                                                                "AUTHORIZATION: BEARER " + token,
                                                                "authorization:bearer \t" + token + " "})
        EXPECT_TRUE(carriesBearerToken(parsed(post + accepted), kToken)) << accepted;
    EXPECT_FALSE(carriesBearerToken(parsed(post + "Authorization: Bearer "), ""));
}

TEST(HttpAdmission, AnswersCarryTheirLengthInBytesAndNoWildcardOrigin) {
    std::string bytes = formatResponse({200, "☃"}, true);
    EXPECT_EQ(bytes, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 3\r\n\r\n☃");
    EXPECT_EQ(formatResponse({202, "", ""}, false), "HTTP/1.1 202 Accepted\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

}  // namespace
}  // namespace velmor::mcp
