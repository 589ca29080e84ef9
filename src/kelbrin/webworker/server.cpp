#include "kelbrin/webworker/server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <list>
#include <sstream>

#include "core/settings/text.h"
#include "kelbrin/assets/assets.h"
#include "kelbrin/webworker/cards.h"
#include "kelbrin/webworker/router.h"
#include "log/log.h"

namespace gq::webworker {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReadTimeout = std::chrono::seconds(70);
constexpr auto kIdleTimeout = std::chrono::seconds(120);
// Outgoing events waiting for a slow browser; past this, new events are dropped.
constexpr size_t kMaxPendingWrites = 4096;

// The loopback address for a host name; none for any other host.
std::optional<net::ip::address> LoopbackFor(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "127.0.0.1") return net::ip::make_address("127.0.0.1");
  if (host == "::1") return net::ip::make_address("::1");
  return std::nullopt;
}

// Writes to one websocket from any thread: each message is posted to the connection's own
// context, which writes them one at a time. After the connection ends, writes fail.
struct Channel {
  std::mutex mutex;
  bool closed = false;
  std::function<void(std::string)> post;

  bool Write(const std::string& text) {
    std::lock_guard hold(mutex);
    if (closed || !post) return false;
    post(text);
    return true;
  }
  void Close() {
    std::lock_guard hold(mutex);
    closed = true;
    post = nullptr;
  }
};

}  // namespace

struct Connection {
  net::io_context ioc;
  tcp::socket socket{ioc};
  // Steady-clock nanoseconds after which the watchdog ends the connection; 0 for none.
  std::atomic<int64_t> deadline{0};
  std::atomic<bool> done{false};
  std::jthread thread;

  // A descriptor of its own for the socket, so that other threads can cut it while the
  // connection's thread reads, writes or closes the socket; dropped when that thread ends.
  std::mutex cutMutex;
  int cutFd = -1;

  ~Connection() { DropCut(); }
  void Expire(std::chrono::seconds after) {
    deadline.store((Clock::now() + after).time_since_epoch().count());
  }
  // False when no descriptor could be had: such a connection could not be cut, so it is refused.
  bool KeepCut() {
    std::lock_guard hold(cutMutex);
    cutFd = ::dup(socket.native_handle());
    return cutFd >= 0;
  }
  void Cut() {
    std::lock_guard hold(cutMutex);
    if (cutFd >= 0) ::shutdown(cutFd, SHUT_RDWR);
  }
  void DropCut() {
    std::lock_guard hold(cutMutex);
    if (cutFd >= 0) ::close(cutFd);
    cutFd = -1;
  }
};

struct EditorServer::Impl {
  net::io_context ioc;
  std::optional<tcp::acceptor> acceptor;
  std::unique_ptr<ssl::context> tls;
  std::string address;
  uint16_t port = 0;
  std::unique_ptr<Router> router;
  std::unique_ptr<TextMirror> mirror;
  std::mutex mutex;  // guards connections
  std::list<std::unique_ptr<Connection>> connections;
  std::jthread acceptThread;
};

namespace {

template <class Stream>
void RunWebSocket(EditorServer& server, CurrentSession& current, Dispatcher& events,
                  const std::string& address, size_t maxMessage, Connection& c, Stream& stream,
                  http::request<http::string_body> request) {
  websocket::stream<Stream&> ws(stream);
  ws.read_message_max(maxMessage);
  beast::error_code ec;
  ws.accept(request, ec);
  if (ec) {
    log::Printf("upgrade:%s", ec.message().c_str());
    return;
  }
  ws.text(true);
  auto channel = std::make_shared<Channel>();
  std::deque<std::string> pending;
  bool writing = false;
  std::function<void()> writeNext = [&] {
    if (pending.empty()) {
      writing = false;
      return;
    }
    writing = true;
    ws.async_write(net::buffer(pending.front()), [&](beast::error_code wec, size_t) {
      pending.pop_front();
      if (wec) pending.clear();
      writeNext();
    });
  };
  channel->post = [&c, &pending, &writing, &writeNext](std::string text) {
    net::post(c.ioc, [&pending, &writing, &writeNext, text = std::move(text)]() mutable {
      if (pending.size() >= kMaxPendingWrites) return;
      pending.push_back(std::move(text));
      if (!writing) writeNext();
    });
  };
  auto session = NewSessionManager(
      [channel](const std::string& text) { return channel->Write(text); }, address);
  current.Set(session);

  beast::flat_buffer incoming;
  std::function<void()> readNext = [&] {
    ws.async_read(incoming, [&](beast::error_code rec, size_t) {
      if (rec) {
        log::Printf("read: %s", rec.message().c_str());
        return;
      }
      const std::string text = beast::buffers_to_string(incoming.data());
      incoming.consume(incoming.size());
      if (auto m = DecodeEnvelope(text)) {
        const double id = m->EventID;
        const int64_t eventId =
            std::isfinite(id) && std::fabs(id) < 9.2e18 ? static_cast<int64_t>(id) : 0;
        (void)events.ReceiveMessage(m->EventType, m->EventData, eventId);
      }
      readNext();
    });
  };
  readNext();
  try {
    c.ioc.run();
  } catch (const std::exception& e) {
    log::Printf("read: %s", e.what());
  }
  channel->Close();
  session->Running.store(false);
  current.ClearIf(session.get());
  (void)server;
}

template <class Stream>
void ServeHttp(EditorServer& server, EditorServer::Impl& impl, CurrentSession& current,
               Dispatcher& events, size_t maxMessage, Connection& c, Stream& stream) {
  beast::flat_buffer buffer;
  for (bool first = true;; first = false) {
    c.Expire(first ? kReadTimeout : kIdleTimeout);
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(1024 * 1024);
    beast::error_code ec;
    http::read(stream, buffer, parser, ec);
    if (ec) return;
    auto request = parser.release();
    HttpRequest r;
    r.Method = std::string(request.method_string());
    r.Target = std::string(request.target());
    if (auto it = request.find(http::field::host); it != request.end())
      r.Host = std::string(it->value());
    if (auto it = request.find(http::field::origin); it != request.end())
      r.Origin = std::string(it->value());
    r.WebSocketHandshake = websocket::is_upgrade(request);
    HttpAnswer a = impl.router->Serve(r);
    if (a.UpgradeToWebSocket) {
      c.deadline.store(0);
      RunWebSocket(server, current, events, impl.address, maxMessage, c, stream,
                   std::move(request));
      return;
    }
    http::response<http::string_body> response{static_cast<http::status>(a.Status),
                                               request.version()};
    if (!a.ContentType.empty()) response.set(http::field::content_type, a.ContentType);
    if (!a.Location.empty()) response.set(http::field::location, a.Location);
    response.body() = std::move(a.Body);
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    c.Expire(kReadTimeout);
    http::write(stream, response, ec);
    if (ec || !response.keep_alive()) return;
  }
}

}  // namespace

std::function<Result<std::string>(const std::string& path)> EditorFileReader() {
  const char* local = std::getenv("LOCAL_GQ_IDE");
  if (local && *local) {
    return [](const std::string& path) { return ReadConfinedFile("./ide", path); };
  }
  return [](const std::string& path) -> Result<std::string> {
    log::Printf("request to asset filesystem for: %s", ("ide" + path).c_str());
    return assets::Asset("ide" + path);
  };
}

Result<std::string> ReadConfinedFile(const std::string& base, const std::string& path) {
  char baseReal[PATH_MAX];
  char fileReal[PATH_MAX];
  if (!::realpath(base.c_str(), baseReal)) return Fail("not found");
  const std::string full = base + path;
  if (!::realpath(full.c_str(), fileReal)) return Fail("not found");
  const std::string root = std::string(baseReal) + "/";
  if (!std::string(fileReal).starts_with(root)) return Fail("not found");
  std::ifstream in(fileReal, std::ios::binary);
  if (!in) return Fail("not found");
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return Fail("not found");
  return out.str();
}

EditorServer::EditorServer(ServerOptions options)
    : events_(std::make_unique<Dispatcher>(options.Events)), options_(std::move(options)) {}

EditorServer::~EditorServer() { Shutdown(); }

std::string EditorServer::Address() const { return impl_ ? impl_->address : std::string(); }
uint16_t EditorServer::Port() const { return impl_ ? impl_->port : 0; }

Status EditorServer::Start(const std::string& address, const std::string& certFile,
                           const std::string& keyFile) {
  if (serverRunning.load()) return {};
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos) return Fail("no port in " + address);
  const std::string host = address.substr(0, colon);
  const std::string portText = address.substr(colon + 1);
  auto ip = LoopbackFor(host);
  if (!ip) return Fail("the editor server listens on loopback addresses only");
  char* end = nullptr;
  const long portNumber = std::strtol(portText.c_str(), &end, 10);
  if (portText.empty() || *end || portNumber < 0 || portNumber > 65535)
    return Fail("bad port " + portText);

  auto impl = std::make_unique<Impl>();
  if (!certFile.empty() && !keyFile.empty()) {
    try {
      impl->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
      impl->tls->use_certificate_chain_file(certFile);
      impl->tls->use_private_key_file(keyFile, ssl::context::pem);
    } catch (const std::exception& e) {
      const std::string message = std::string("Failed to load certs: ") + e.what();
      log::Println(message);
      return Fail(message);
    }
  }
  log::Printf("Starting control server on %s", address.c_str());
  beast::error_code ec;
  impl->acceptor.emplace(impl->ioc);
  const tcp::endpoint endpoint(*ip, static_cast<uint16_t>(portNumber));
  impl->acceptor->open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor->bind(endpoint, ec);
  if (!ec) impl->acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (!ec) impl->acceptor->non_blocking(true, ec);
  if (ec) {
    log::Println(ec.message());
    return Fail(ec.message());
  }
  impl->port = impl->acceptor->local_endpoint().port();
  impl->address = host + ":" + std::to_string(impl->port);
  log::Println(impl->tls
                   ? "Starting in secure mode (TLS)"
                   : "Starting in basic non-secure mode... use -tls-cert, -tls-key for secure");

  RouteSources sources;
  sources.EditorFile = options_.EditorFile ? options_.EditorFile : EditorFileReader();
  sources.VirtualFile = options_.VirtualFile;
  if (!sources.VirtualFile) {
    sources.VirtualFile = [](const std::string& path) -> Result<std::string> {
      log::Printf("request to fileprovider filesystem for: %s", path.c_str());
      const size_t slash = path.rfind('/');
      return FileSystemCardSources().Read(slash == 0 ? "/" : path.substr(0, slash),
                                          path.substr(slash + 1));
    };
  }
  const std::string bound = impl->address;
  auto cards = options_.CardPage;
  sources.CardPage = [cards, bound](const std::string& list) {
    if (cards) return cards(list, bound);
    const CardSources s = FileSystemCardSources();
    Result<JProjectList> projects;
    if (list == "user") {
      log::Println("User Project handler called");
      projects = GetLogoUserProjects(s);
    } else if (list == "examples") {
      log::Println("Example Project handler called");
      projects = GetLogoExampleProjects(s);
    } else {
      log::Println("Template Project handler called");
      projects = GetLogoTemplateProjects(s);
    }
    const char* name = list == "user"       ? "user projects"
                       : list == "examples" ? "examples"
                                            : "templates";
    log::Printf("%s = %s, err = %s", name, projects ? ProjectListText(*projects).c_str() : "[]",
                projects ? "<nil>" : projects.error().Message.c_str());
    JProjectResponse response;
    if (projects) response.Projects = std::move(*projects);
    return RenderCardPage(response, bound);
  };
  sources.Screen = options_.Screen;
  if (!sources.Screen) {
    sources.Screen = [] {
      const auto bytes = settings::IDEScreenShot.Get();
      return std::string(bytes.begin(), bytes.end());
    };
  }
  impl->router = std::make_unique<Router>(std::move(sources), impl->port, impl->tls != nullptr);
  impl->mirror = std::make_unique<TextMirror>(current_, options_.TextInterval);

  Impl* self = impl.get();
  impl_ = std::move(impl);
  serverRunning.store(true);
  self->acceptThread = std::jthread([this, self](std::stop_token stop) {
    while (!stop.stop_requested()) {
      {
        // The watchdog: connections past their deadline are cut; finished ones are joined.
        std::lock_guard hold(self->mutex);
        const int64_t now = Clock::now().time_since_epoch().count();
        for (auto it = self->connections.begin(); it != self->connections.end();) {
          Connection& c = **it;
          const int64_t deadline = c.deadline.load();
          if (deadline && now > deadline) c.Cut();
          if (c.done.load()) {
            it = self->connections.erase(it);
          } else {
            ++it;
          }
        }
      }
      pollfd p{self->acceptor->native_handle(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      auto c = std::make_unique<Connection>();
      beast::error_code aec;
      self->acceptor->accept(c->socket, aec);
      if (aec) continue;
      Connection* conn = c.get();
      if (!c->KeepCut()) {
        log::Println("editor connection refused: no descriptor left to watch it");
        continue;
      }
      c->Expire(kReadTimeout);
      conn->thread = std::jthread([this, self, conn] {
        try {
          if (self->tls) {
            beast::ssl_stream<tcp::socket&> stream(conn->socket, *self->tls);
            beast::error_code hec;
            stream.handshake(ssl::stream_base::server, hec);
            if (!hec)
              ServeHttp(*this, *self, current_, *events_, options_.MaxMessageBytes, *conn, stream);
          } else {
            ServeHttp(*this, *self, current_, *events_, options_.MaxMessageBytes, *conn,
                      conn->socket);
          }
        } catch (const std::exception& e) {
          log::Printf("editor connection: %s", e.what());
        } catch (...) {
          log::Println("editor connection failed");
        }
        beast::error_code sec;
        conn->socket.shutdown(tcp::socket::shutdown_both, sec);
        conn->DropCut();
        conn->done.store(true);
      });
      std::lock_guard hold(self->mutex);
      self->connections.push_back(std::move(c));
    }
  });
  return {};
}

void EditorServer::Shutdown() {
  if (!impl_) return;
  impl_->acceptThread = {};
  {
    std::lock_guard hold(impl_->mutex);
    for (auto& c : impl_->connections) c->Cut();
  }
  for (auto& c : impl_->connections) {
    if (c->thread.joinable()) c->thread.join();
  }
  impl_->connections.clear();
  impl_->mirror.reset();
  events_->WaitIdle(std::chrono::seconds(5));
  impl_.reset();
  current_.Set(nullptr);
  serverRunning.store(false);
}

}  // namespace gq::webworker
