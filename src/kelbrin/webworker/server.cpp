#include "kelbrin/webworker/server.h"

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
#include <future>
#include <sstream>
#include <unordered_map>

#include "core/settings/text.h"
#include "kelbrin/assets/assets.h"
#include "kelbrin/webworker/cards.h"
#include "kelbrin/webworker/request_reader.h"
#include "kelbrin/webworker/router.h"
#include "log/log.h"
#include "utils/random.h"

namespace gq::webworker {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

constexpr auto kWriteTimeout = std::chrono::seconds(70);
// Outgoing events waiting for a slow browser; past this, new events are dropped.
constexpr size_t kMaxPendingWrites = 4096;
// How often a connection whose events found the worker queues full looks again for room.
constexpr auto kRoomPoll = std::chrono::milliseconds(5);
// How long an accept that failed for want of descriptors waits before it tries again.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The loopback address for a host name; none for any other host.
std::optional<net::ip::address> LoopbackFor(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "127.0.0.1") return net::ip::make_address("127.0.0.1");
  if (host == "::1") return net::ip::make_address("::1");
  return std::nullopt;
}

// A random key of 128 bits in hexadecimal; none without a random source.
std::optional<std::string> NewToken() {
  auto token = utils::RandomHexToken(16);
  if (!token) return std::nullopt;
  return std::move(*token);
}

// Writes to one websocket from any thread: each message is posted to the server's context, which
// writes them one at a time. After the connection ends, writes fail.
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

// One connection of the server; every method runs on the server's thread.
struct ConnectionBase {
  virtual ~ConnectionBase() = default;
  virtual void Close() = 0;
};

struct EditorServer::Impl {
  // The one context of every connection, run by ioThread; destroyed first at shutdown, so that
  // the connections it still holds go while the rest is there.
  std::unique_ptr<net::io_context> ioc = std::make_unique<net::io_context>();
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::optional<tcp::acceptor> acceptor;
  std::optional<net::steady_timer> acceptRetry;
  std::unique_ptr<ssl::context> tls;
  std::string address;
  std::string token;
  uint16_t port = 0;
  std::unique_ptr<Router> router;
  std::unique_ptr<TextMirror> mirror;
  CurrentSession* current = nullptr;
  Dispatcher* events = nullptr;
  const ServerOptions* options = nullptr;
  // The live connections by id, touched on ioThread only (and after it has ended).
  std::unordered_map<uint64_t, std::weak_ptr<ConnectionBase>> live;
  uint64_t nextId = 0;
  std::atomic<size_t> open{0};
  std::chrono::steady_clock::time_point lastRefusalLog{};
  std::jthread ioThread;

  uint64_t Enter(std::weak_ptr<ConnectionBase> c) {
    const uint64_t id = ++nextId;
    live.emplace(id, std::move(c));
    return id;
  }
  void Leave(uint64_t id) {
    live.erase(id);
    open.fetch_sub(1);
  }
};

namespace {

using Impl = EditorServer::Impl;

// A websocket on /ws: a browser session whose messages go to the dispatcher one at a time. While
// the worker queues are full it reads nothing, so the browser waits instead of losing events.
template <class Stream>
class WsConnection : public ConnectionBase,
                     public std::enable_shared_from_this<WsConnection<Stream>> {
 public:
  WsConnection(Impl& impl, Stream&& stream)
      : impl_(impl), ws_(std::move(stream)), timer_(*impl.ioc) {
    impl_.open.fetch_add(1);
  }
  ~WsConnection() override {
    End();
    impl_.Leave(id_);
  }

  void Start(http::request<http::string_body> request) {
    id_ = impl_.Enter(this->weak_from_this());
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(impl_.options->MaxMessageBytes);
    request_ = std::move(request);
    ws_.async_accept(
        request_, [self = this->shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
  }

  void Close() override {
    End();
    timer_.cancel();
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  void OnAccept(beast::error_code ec) {
    if (ec) {
      log::Printf("upgrade:%s", ec.message().c_str());
      return;
    }
    // Closed while the upgrade was under way (the server shutting down): no session is made, as
    // none could be ended again once the server's context is gone.
    if (ended_) return;
    ws_.text(true);
    channel_ = std::make_shared<Channel>();
    channel_->post = [weak = this->weak_from_this(), &ioc = *impl_.ioc](std::string text) {
      net::post(ioc, [weak, text = std::move(text)]() mutable {
        if (auto self = weak.lock()) self->Queue(std::move(text));
      });
    };
    session_ = NewSessionManager(
        [channel = channel_](const std::string& text) { return channel->Write(text); },
        impl_.address);
    impl_.current->Set(session_);
    ReadNext();
  }

  void ReadNext() {
    if (ended_) return;
    if (!impl_.events->HasRoom()) {
      timer_.expires_after(kRoomPoll);
      timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
        if (!ec) self->ReadNext();
      });
      return;
    }
    ws_.async_read(incoming_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      self->OnRead(ec);
    });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      log::Printf("read: %s", ec.message().c_str());
      End();
      return;
    }
    const std::string text = beast::buffers_to_string(incoming_.data());
    incoming_.consume(incoming_.size());
    if (auto m = DecodeEnvelope(text)) {
      const double id = m->EventID;
      const int64_t eventId =
          std::isfinite(id) && std::fabs(id) < 9.2e18 ? static_cast<int64_t>(id) : 0;
      const Status handled = impl_.events->ReceiveMessage(m->EventType, m->EventData, eventId);
      // Work that found no room is not done: the page is told and shows it.
      if (EventDropped(handled) && session_)
        session_->SendPacket("general-error", handled.error().Message);
    }
    ReadNext();
  }

  void Queue(std::string text) {
    if (ended_ || pending_.size() >= kMaxPendingWrites) return;
    pending_.push_back(std::move(text));
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    if (pending_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    ws_.async_write(net::buffer(pending_.front()),
                    [self = this->shared_from_this()](beast::error_code ec, size_t) {
                      self->pending_.pop_front();
                      if (ec) self->pending_.clear();
                      self->WriteNext();
                    });
  }

  // The session's end: no more writes reach it and it stops being the current one.
  void End() {
    if (ended_) return;
    ended_ = true;
    if (channel_) channel_->Close();
    if (session_) {
      session_->Running.store(false);
      impl_.current->ClearIf(session_.get());
    }
  }

  Impl& impl_;
  websocket::stream<Stream> ws_;
  net::steady_timer timer_;
  http::request<http::string_body> request_;
  uint64_t id_ = 0;
  std::shared_ptr<Channel> channel_;
  std::shared_ptr<SessionManager> session_;
  beast::flat_buffer incoming_;
  std::deque<std::string> pending_;
  bool writing_ = false;
  bool ended_ = false;
};

// An HTTP connection: requests one after another, each within the request time-out, until the
// peer stops, a refusal is answered or the request becomes a websocket.
template <class Stream>
class HttpConnection : public ConnectionBase,
                       public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  template <class... Args>
  HttpConnection(Impl& impl, Args&&... args) : impl_(impl), stream_(std::forward<Args>(args)...) {
    impl_.open.fetch_add(1);
  }
  ~HttpConnection() override { impl_.Leave(id_); }

  void Start() {
    id_ = impl_.Enter(this->weak_from_this());
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      ReadRequest();
    } else {
      beast::get_lowest_layer(stream_).expires_after(impl_.options->RequestTimeout);
      stream_.async_handshake(ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (!ec) self->ReadRequest();
                              });
    }
  }

  void Close() override {
    beast::error_code ec;
    beast::get_lowest_layer(stream_).socket().close(ec);
  }

 private:
  void ReadRequest() {
    parser_.emplace();
    LimitRequestParser(*parser_);
    // An unauthenticated peer that sends no whole request in time is dropped.
    beast::get_lowest_layer(stream_).expires_after(impl_.options->RequestTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnRequest(ec); });
  }

  void OnRequest(beast::error_code ec) {
    if (ec) return;
    auto request = parser_->release();
    HttpAnswer a = impl_.router->Serve(RouterRequest(request));
    if (a.UpgradeToWebSocket) {
      auto ws = std::make_shared<WsConnection<Stream>>(impl_, std::move(stream_));
      ws->Start(std::move(request));
      return;
    }
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(a.Status), request.version());
    if (!a.ContentType.empty()) response->set(http::field::content_type, a.ContentType);
    if (!a.Location.empty()) response->set(http::field::location, a.Location);
    response->body() = std::move(a.Body);
    // A refusal ends the connection.
    response->keep_alive(request.keep_alive() && a.Status < 400);
    response->prepare_payload();
    beast::get_lowest_layer(stream_).expires_after(kWriteTimeout);
    http::async_write(stream_, *response,
                      [self = this->shared_from_this(), response](beast::error_code wec, size_t) {
                        if (wec) return;
                        if (response->keep_alive()) {
                          self->ReadRequest();
                        } else {
                          beast::error_code sec;
                          beast::get_lowest_layer(self->stream_)
                              .socket()
                              .shutdown(tcp::socket::shutdown_send, sec);
                        }
                      });
  }

  Impl& impl_;
  Stream stream_;
  uint64_t id_ = 0;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void Accept(Impl& impl);

// Past the cap a connection is told the server is busy and closed at once.
void Refuse(Impl& impl, tcp::socket socket) {
  beast::error_code ec;
  socket.non_blocking(true, ec);
  if (!ec) (void)socket.write_some(net::buffer(kBusyAnswer.data(), kBusyAnswer.size()), ec);
  socket.close(ec);
  const auto now = std::chrono::steady_clock::now();
  if (now - impl.lastRefusalLog >= std::chrono::seconds(1)) {
    impl.lastRefusalLog = now;
    log::Printf("editor connection refused: %zu connections open", impl.open.load());
  }
}

void OnAccept(Impl& impl, beast::error_code ec, tcp::socket socket) {
  if (!impl.acceptor || !impl.acceptor->is_open()) return;
  if (ec) {
    // Out of descriptors or memory: the waiting peer stays queued, and the accept tries again
    // once connections may have ended. No accept error ends the server.
    log::Printf("editor accept: %s", ec.message().c_str());
    impl.acceptRetry->expires_after(kAcceptRetry);
    impl.acceptRetry->async_wait([&impl](beast::error_code tec) {
      if (!tec) Accept(impl);
    });
    return;
  }
  if (impl.open.load() >= impl.options->MaxConnections) {
    Refuse(impl, std::move(socket));
  } else if (impl.tls) {
    using Tls = beast::ssl_stream<beast::tcp_stream>;
    std::make_shared<HttpConnection<Tls>>(impl, std::move(socket), *impl.tls)->Start();
  } else {
    std::make_shared<HttpConnection<beast::tcp_stream>>(impl, std::move(socket))->Start();
  }
  Accept(impl);
}

void Accept(Impl& impl) {
  impl.acceptor->async_accept(*impl.ioc, [&impl](beast::error_code ec, tcp::socket socket) {
    OnAccept(impl, ec, std::move(socket));
  });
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
  auto token = NewToken();
  if (!token) return Fail("no random source for the editor's key");
  impl->token = std::move(*token);
  log::Printf("Starting control server on %s", address.c_str());
  beast::error_code ec;
  impl->acceptor.emplace(*impl->ioc);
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
  const std::string tokenText = impl->token;
  auto cards = options_.CardPage;
  sources.CardPage = [cards, bound, tokenText](const std::string& list) {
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
    return RenderCardPage(response, bound, tokenText);
  };
  sources.Screen = options_.Screen;
  if (!sources.Screen) {
    sources.Screen = [] {
      const auto bytes = settings::IDEScreenShot.Get();
      return std::string(bytes.begin(), bytes.end());
    };
  }
  impl->router =
      std::make_unique<Router>(std::move(sources), impl->port, impl->tls != nullptr, impl->token);
  impl->mirror = std::make_unique<TextMirror>(current_, options_.TextInterval);

  impl->current = &current_;
  impl->events = events_.get();
  impl->options = &options_;
  impl->acceptRetry.emplace(*impl->ioc);
  impl->work.emplace(impl->ioc->get_executor());
  Impl* self = impl.get();
  impl_ = std::move(impl);
  serverRunning.store(true);
  Accept(*self);
  self->ioThread = std::jthread([self] {
    // Handlers catch their own failures; one that escapes is logged and serving goes on.
    for (;;) {
      try {
        self->ioc->run();
        return;
      } catch (const std::exception& e) {
        log::Printf("editor server: %s", e.what());
      } catch (...) {
        log::Println("editor server: a handler failed");
      }
    }
  });
  return {};
}

void EditorServer::Shutdown() {
  if (!impl_) return;
  Impl& impl = *impl_;
  if (impl.ioThread.joinable()) {
    // The listener and every connection close on the server's own thread; the wait has a way out
    // should a handler hang there.
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    net::post(*impl.ioc, [&impl, closed] {
      beast::error_code ec;
      impl.acceptor->close(ec);
      impl.acceptRetry->cancel();
      // Held while closing: a connection whose last owner this is ends after the walk.
      std::vector<std::shared_ptr<ConnectionBase>> held;
      for (auto& [id, weak] : impl.live)
        if (auto c = weak.lock()) held.push_back(std::move(c));
      for (auto& c : held) c->Close();
      impl.work.reset();
      closed->set_value();
    });
    (void)done.wait_for(std::chrono::seconds(5));
    impl.ioc->stop();
    impl.ioThread.join();
  }
  // No session stays current past the context its writes are posted to (the superseded one is
  // told through the stopped context, which drops it).
  current_.Set(nullptr);
  // The context goes first: the connections it still holds end their sessions as they go.
  impl.acceptor.reset();
  impl.acceptRetry.reset();
  impl.work.reset();
  impl.ioc.reset();
  impl.mirror.reset();
  events_->WaitIdle(std::chrono::seconds(5));
  impl_.reset();
  current_.Set(nullptr);
  serverRunning.store(false);
}

size_t EditorServer::Connections() const { return impl_ ? impl_->open.load() : 0; }
std::string EditorServer::Token() const { return impl_ ? impl_->token : std::string(); }

}  // namespace gq::webworker
