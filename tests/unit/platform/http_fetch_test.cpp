// Which addresses the updater may fetch and how: https anywhere with the certificate checked,
// plain http only to 127.0.0.1 where the build allows it, redirects only to https.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <thread>

#include "platform/http_fetch.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

TEST(HttpFetch, OnlyHttpsOrLoopbackHttpWhereAllowed) {
  struct Case {
    const char* url;
    bool loopback_allowed;
    bool allowed;
  } cases[] = {
      {"https://brevolin.app/updates/latest.json", false, true},
      {"https://", false, false},
      {"http://brevolin.app/updates/latest.json", false, false},
      {"http://brevolin.app/updates/latest.json", true, false},
      {"ftp://127.0.0.1/a", true, false},
      {"http://127.0.0.1:8080/a.tar.gz", false, false},
      {"http://127.0.0.1:8080/a.tar.gz", true, true},
      {"http://127.0.0.1/a.tar.gz", true, true},
      // A user part before "@" makes the host the name after it.
      {"http://127.0.0.1:8080@example.com/a.tar.gz", true, false},
      {"http://127.0.0.1:@example.com/a.tar.gz", true, false},
      {"http://127.0.0.1.example.com/a.tar.gz", true, false},
      {"http://localhost:8080/a.tar.gz", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(http_url_allowed(c.url, c.loopback_allowed), c.allowed) << c.url;
}

// Runs a server on 127.0.0.1 for the test's length.
template <typename Server>
struct Running {
  Server& server;
  int port;
  std::thread thread;
  explicit Running(Server& s) : server(s), port(s.bind_to_any_port("127.0.0.1")) {
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Running() {
    server.stop();
    thread.join();
  }
};

TEST(HttpFetch, ChecksTheCertificateAndFollowsNoRedirectToHttp) {
  testing::TempDir dir;
  if (std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                   "-days 1 -subj "
                   "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                   dir / "key.pem" + " -out " + dir / "cert.pem" + " >/dev/null 2>&1")
                      .c_str()) != 0)
    GTEST_SKIP() << "openssl is not installed (scripts/deps.sh --test)";
  httplib::SSLServer tls((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
  tls.Get("/latest.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  Running running_tls(tls);
  HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(running_tls.port) + "/latest.json";
  // The handshake must get as far as the certificate, however busy the machine.
  request.connect_limit = request.time_limit = std::chrono::seconds(240);
  auto answer = http_get(request);
  ASSERT_TRUE(std::holds_alternative<HttpFailure>(answer));
  EXPECT_EQ(std::get<HttpFailure>(answer).kind, HttpFailure::Kind::network);
  EXPECT_NE(std::get<HttpFailure>(answer).text.find("certificate"), std::string::npos)
      << std::get<HttpFailure>(answer).text;

  httplib::Server plain;
  plain.Get("/latest.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/moved.json");
  });
  plain.Get("/moved.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  Running running_plain(plain);
  request.url = "http://127.0.0.1:" + std::to_string(running_plain.port) + "/latest.json";
  request.allow_loopback_http = true;
  answer = http_get(request);
  ASSERT_TRUE(std::holds_alternative<HttpFailure>(answer));
  EXPECT_EQ(std::get<HttpFailure>(answer).kind, HttpFailure::Kind::refused_redirect);
  request.url = "http://127.0.0.1:" + std::to_string(running_plain.port) + "/moved.json";
  EXPECT_TRUE(std::holds_alternative<std::string>(http_get(request)));
}

}  // namespace
}  // namespace brevolin
