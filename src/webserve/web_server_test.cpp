/*
 * Checks the server's pure decisions without opening a socket: which origins and hosts it accepts,
 * how it reads a listen address, which assets it finds and when it believes a proxy's headers.
 * Most tests run a table of inputs through one function and print the failing input.
 */
#include "webserve/web_server.h"

#include <gtest/gtest.h>

#include "webserve/http_policy.h"

namespace virivu::webserve {
namespace {

// Each refused row differs from an accepted one in a single respect, so a failure points at the
// rule that broke. The last row begins with the server's own address, which catches a comparison
// by prefix.
TEST(WebServer, AnOriginIsTheServersOwnOnlyWithTheSameSchemeHostAndPort) {
  struct Case {
    const char* origin;
    const char* host;
    const char* scheme;
    bool same;
  } cases[] = {
      {"http://127.0.0.1:8080", "127.0.0.1:8080", "http", true},
      {"HTTP://LocalHost:8080", "localhost:8080", "http", true},
      {"http://desk.example", "desk.example:80", "http", true},  // default port
      {"https://desk.example", "desk.example", "https", true},   // behind TLS
      {"https://desk.example:443", "desk.example", "https", true},
      {"http://[::1]:8080", "[::1]:8080", "http", true},
      {"http://127.0.0.1:8081", "127.0.0.1:8080", "http", false},     // other port
      {"http://evil.example:8080", "127.0.0.1:8080", "http", false},  // other host
      {"https://127.0.0.1:8080", "127.0.0.1:8080", "http", false},    // other scheme
      {"http://desk.example", "desk.example", "https", false},
      {"http://127.0.0.1:8080/", "127.0.0.1:8080", "http", false},  // not an origin
      {"null", "127.0.0.1:8080", "http", false},
      {"", "127.0.0.1:8080", "http", false},
      {"http://127.0.0.1:8080", "", "http", false},
      {"http://127.0.0.1.evil.example:8080", "127.0.0.1:8080", "http", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sameOrigin(c.origin, c.host, c.scheme), c.same)
        << c.origin << " / " << c.host << " / " << c.scheme;
}

// The configured name is in mixed case and the hosts in lower case, so both sides must be folded
// before they are compared. The refused names contain an accepted one at the start or the end, so
// a partial match would let them in.
TEST(WebServer, OnlyAddressesLocalhostAndTheGivenNamesAreServed) {
  std::vector<std::string> names = {"Desk.Example.com"};
  for (const char* ok : {"127.0.0.1:8080", "127.0.0.1", "[::1]:8080", "192.0.2.7:80", "localhost:8080",
                         "LOCALHOST", "desk.example.com", "desk.example.com:443"})
    EXPECT_TRUE(hostAllowed(ok, names)) << ok;
  for (const char* bad : {"evil.example:8080", "example.com", "desk.example.com.evil.example", "",
                          "[::1", "localhost.evil.example", "127.0.0.1.nip.io:8080"})
    EXPECT_FALSE(hostAllowed(bad, names)) << bad;
  // The name accepted above is refused with an empty list: it was the list that let it in.
  EXPECT_FALSE(hostAllowed("desk.example.com", {}));
}

// A bare port means loopback, so the server is not opened to the network unless an address is
// given. 65536 is one more than an unsigned short holds and must be refused, not wrapped to 0.
TEST(WebServer, TheListenAddressIsAPortOrAnAddressAndAPort) {
  EXPECT_EQ(parseListenAddress("8080"),
            std::make_pair(std::string("127.0.0.1"), static_cast<unsigned short>(8080)));
  EXPECT_EQ(parseListenAddress("0.0.0.0:80"),
            std::make_pair(std::string("0.0.0.0"), static_cast<unsigned short>(80)));
  // The brackets only separate the address from the port and are not part of the result.
  EXPECT_EQ(parseListenAddress("[::1]:9000"),
            std::make_pair(std::string("::1"), static_cast<unsigned short>(9000)));
  for (const char* bad :
       {"", "65536", "host.example:80", "127.0.0.1:", "127.0.0.1:x", ":80", "[::1]", "1234567"})
    EXPECT_FALSE(parseListenAddress(bad)) << bad;
}

TEST(WebServer, ThePageAndItsAssetsAreBuiltIn) {
  const Asset* page = findAsset("/");
  // An assertion rather than an expectation, since the next lines read through the pointer.
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->body.find("<canvas"), std::string_view::npos);
  EXPECT_EQ(page->type, "text/html; charset=utf-8");
  for (const char* p : {"/desk.js", "/desk.css", "/cp437_font.js"})
    EXPECT_NE(findAsset(p), nullptr) << p;
  // Resolving the dots here would give "/", the page itself; a null result shows that paths are
  // matched as sent.
  EXPECT_EQ(findAsset("/index.html/.."), nullptr);
  EXPECT_EQ(findAsset("/../etc/passwd"), nullptr);
}

// A proxy's headers are believed from this machine or with --trust-proxy; from any
// other peer they are the client's own words and count for nothing.
TEST(WebServer, ForwardedHeadersAreBelievedOnlyFromLoopbackOrATrustedProxy) {
  http::request_header<> req;
  // Upper case on purpose: the scheme is expected back as "https".
  req.set("X-Forwarded-Proto", "HTTPS");
  req.set("X-Forwarded-For", "203.0.113.9, 198.51.100.4");
  struct Case {
    const char* address;
    bool trust;
    const char* scheme;
    const char* client;
  } cases[] = {
      {"127.0.0.1", false, "https", "198.51.100.4"},
      {"::1", false, "https", "198.51.100.4"},
      {"192.0.2.7", false, "http", "192.0.2.7"},
      {"192.0.2.7", true, "https", "198.51.100.4"},
  };
  for (const Case& c : cases) {
    Peer peer{boost::asio::ip::make_address(c.address), c.trust};
    EXPECT_EQ(requestScheme(req, peer), c.scheme) << c.address << " " << c.trust;
    EXPECT_EQ(clientAddress(req, peer), c.client) << c.address << " " << c.trust;
  }
  // A forwarded address that is not one is not taken.
  req.set("X-Forwarded-For", "127.0.0.1, nonsense here");
  EXPECT_EQ(clientAddress(req, Peer{boost::asio::ip::make_address("127.0.0.1"), false}), "127.0.0.1");
}

}  // namespace
}  // namespace virivu::webserve
