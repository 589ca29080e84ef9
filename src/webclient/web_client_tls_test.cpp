// Over https the service's certificate must chain to the system's roots and name the host: a
// self-signed one ends the handshake before any request byte is sent.

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <string>
#include <thread>

#include "webclient/testing/bus_recorder.h"
#include "webclient/web_client.h"

namespace gq::webclient {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A TLS server on 127.0.0.1 with a fresh self-signed certificate for "127.0.0.1"; it counts the
// bytes of request it decrypts.
class SelfSignedServer {
 public:
  SelfSignedServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_use_certificate(tls_.native_handle(), cert);
    SSL_CTX_use_PrivateKey(tls_.native_handle(), key);
    X509_free(cert);
    EVP_PKEY_free(key);
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        boost::system::error_code ec;
        asio::ip::tcp::socket socket(io_);
        acceptor_.accept(socket, ec);
        if (ec || stop.stop_requested()) return;
        ++handshakes_;
        asio::ssl::stream<asio::ip::tcp::socket&> stream(socket, tls_);
        stream.handshake(asio::ssl::stream_base::server, ec);
        if (ec) continue;
        char buf[4096];
        const size_t n = stream.read_some(asio::buffer(buf), ec);
        bytes_ += n;
      }
    });
  }
  ~SelfSignedServer() {
    thread_.request_stop();
    boost::system::error_code ec;
    asio::io_context io;
    asio::ip::tcp::socket wake(io);
    wake.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::string Base() const {
    return "https://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  int Handshakes() const { return handshakes_; }
  size_t RequestBytes() const { return bytes_; }

 private:
  asio::io_context io_;
  asio::ssl::context tls_{asio::ssl::context::tls_server};
  asio::ip::tcp::acceptor acceptor_;
  std::atomic<int> handshakes_{0};
  std::atomic<size_t> bytes_{0};
  std::jthread thread_;
};

TEST(WebClientTls, ASelfSignedServiceIsRefusedBeforeTheRequest) {
  SelfSignedServer server;
  testsupport::BusRecorder bus;
  WebClient client(WebClientConfig{server.Base(), std::string(kSaltBytes, 's'), {2000ms, 2000ms}},
                   bus.Post());
  auto login = client.Login("ann", "pw");
  ASSERT_FALSE(login);
  auto messages = bus.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Kind, servicebus::Offline);
  EXPECT_EQ(*messages[0].Payload.Get<std::string>(), login.error().Message);
  EXPECT_EQ(server.Handshakes(), 1);
  EXPECT_EQ(server.RequestBytes(), 0u);
  EXPECT_EQ(client.Token(), "");
}

}  // namespace
}  // namespace gq::webclient
