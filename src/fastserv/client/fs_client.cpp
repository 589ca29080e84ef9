/*
 * Runs a client connection as a state machine and can then hand its traffic to two threads.
 * Connect repeats Do, one step per call, until the welcome arrives. After StartThreads,
 * ClientReader passes incoming lines to HandleMsg while ClientSender writes what SendMessage has
 * queued. The connection, queues and handlers are shared under mu_, and the threads work on copies
 * taken under it; clearing ok_ makes both loops end. Do and ClientReader read through the same
 * recv_ buffer without a lock, so Do must not be called while the reader runs.
 */
#include "fastserv/client/fs_client.h"

#include <thread>

#include "encoding/ffpak/ffpak.h"
#include "log/log.h"
#include "wirelace/lines.h"

namespace gq::fastserv::client {
namespace {

// String indexes this by state value, so the order must follow the CS_ constants, with a text for
// each value up to CS_PROTOCOL_ERROR.
constexpr const char* kTexts[] = {
    "New Connection",     "Creating Socket",         "Waiting for retry", "Socket failure",
    "Sending handshake",  "Waiting for welcome",     "Connected",         "Error",
    "Shutdown requested", "Disconnected by request", "Protocol error"};

// Shared ownership lets a holder keep using its queue after Do has put a new one in place.
std::shared_ptr<syncmanager::BoundedQueue<Message>> NewQueue() {
  return std::make_shared<syncmanager::BoundedQueue<Message>>(kPeerQueue);
}

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string String(int state) {
  if (state < 0 || state > CS_PROTOCOL_ERROR) return "Unknown";
  return kTexts[state];
}

FSClient::FSClient(std::string host, std::string service, std::string name, ClientTimings t,
                   std::string token)
    : Host(std::move(host)),
      Service(std::move(service)),
      Name(std::move(name)),
      Token(std::move(token)),
      timings_(t),
      incoming_(NewQueue()),
      outgoing_(NewQueue()) {}

// The threads use this object and lock mu_ themselves, so they are joined first and without
// holding it.
FSClient::~FSClient() {
  StopThreads();
  std::lock_guard lock(mu_);
  if (conn_) conn_->Shutdown();
}

bool FSClient::StartThreads() {
  std::lock_guard threads(threads_mu_);
  // A thread that has finished is still joinable, so after a dropped connection StopThreads must
  // run before this can succeed again.
  if (reader_.joinable() || sender_.joinable()) return false;
  if (state_.load() != CS_CONNECTED) return false;
  {
    std::lock_guard lock(mu_);
    if (!conn_) return false;
  }
  ok_ = true;
  quit_ = false;
  // Both flags are up before either thread can look at the other's.
  recv_ok_ = true;
  send_ok_ = true;
  sender_ = std::jthread([this](std::stop_token st) { ClientSender(st); });
  reader_ = std::jthread([this](std::stop_token st) { ClientReader(st); });
  return true;
}

// The reader goes first because it may queue a goodbye on its way out, which the sender then
// drains. A handler running on the reader thread must not call this, as the thread would join
// itself.
void FSClient::StopThreads() {
  std::lock_guard threads(threads_mu_);
  if (reader_.joinable()) {
    reader_.request_stop();
    reader_.join();
  }
  if (sender_.joinable()) {
    sender_.request_stop();
    sender_.join();
  }
  reader_ = {};
  sender_ = {};
}

// Only leaves a request for ClientSender's next round. StartThreads clears the flag, so a request
// made earlier is lost.
void FSClient::Quit() { quit_ = true; }

std::string FSClient::Pending() const {
  std::lock_guard lock(mu_);
  return pending_;
}

void FSClient::ClientReader(std::stop_token stop) {
  // An exception leaving a thread function would terminate the process; here it is logged and
  // clears ok_, which ends the sender too.
  try {
    std::shared_ptr<net::Conn> conn;
    {
      std::lock_guard lock(mu_);
      conn = conn_;
    }
    last_mesg_ = NowNanos();
    // One ping per silence: the next only after another full period without traffic.
    int64_t quietSince = last_mesg_.load();
    const int64_t pingAfter =
        std::chrono::duration_cast<std::chrono::nanoseconds>(timings_.PingAfter).count();
    while (conn && ok_.load() && !stop.stop_requested() && state_.load() == CS_CONNECTED) {
      // There are three outcomes: an empty outer result is a failed connection, an empty inner one
      // means no line yet, and otherwise a message has come.
      auto line = wirelace::ReadLineWithTimeout(*conn, recv_, "\r\n", timings_.MaxLine);
      if (!line) {
        ok_ = false;
        connected_ = false;
        break;
      }
      if (*line) {
        HandleMsg(ffpak::FFUnpack(**line));
        last_mesg_ = NowNanos();
        quietSince = last_mesg_.load();
        // Skips the idle sleep, so lines that arrive together are handled without pauses.
        continue;
      }
      if (NowNanos() - quietSince > pingAfter) {
        // Moves only the ping timer; last_mesg_ keeps the time of the last real message.
        quietSince = NowNanos();
        SendMessage(FS_PING, "");
      }
      std::this_thread::sleep_for(timings_.ReaderIdle);
    }
    // Both still hold when a stop was requested, and SendMessage accepts the goodbye because the
    // state is still CS_CONNECTED.
    if (state_.load() == CS_CONNECTED && ok_.load()) {
      SendMessage(FS_BYE_CLIENT, std::string(1, '\0'));
    } else {
      // The peer said goodbye or the line failed: the sender has nothing left to do.
      ok_ = false;
      if (conn) conn->Shutdown();
    }
  } catch (const std::exception& e) {
    log::Println(std::string("share client: reader failed: ") + e.what());
    ok_ = false;
  } catch (...) {
    log::Println("share client: reader failed");
    ok_ = false;
  }
  recv_ok_ = false;
}

void FSClient::ClientSender(std::stop_token stop) {
  try {
    std::shared_ptr<net::Conn> conn;
    std::shared_ptr<syncmanager::BoundedQueue<Message>> out;
    {
      std::lock_guard lock(mu_);
      conn = conn_;
      out = outgoing_;
    }
    // A missing connection counts as a failed write. The failed line is kept for Pending, packed
    // and with its line ending, and the caller then returns.
    auto write = [&](const Message& msg) {
      const std::string line = ffpak::FFPack(msg) + "\r\n";
      if (conn && conn->WriteAll(line, timings_.Write)) return true;
      ok_ = false;
      send_ok_ = false;
      std::lock_guard lock(mu_);
      pending_ = line;
      return false;
    };
    while (ok_.load()) {
      // The exchange consumes the request, so one Quit shuts the connection down once.
      if (quit_.exchange(false) && conn) conn->Shutdown();
      if (stop.stop_requested()) {
        // What the reader queued before it stopped (its goodbye) still goes out.
        while (auto msg = out->TryPop()) {
          if (!write(*msg)) return;
        }
        break;
      }
      // An empty result is normal after a timeout or stop; the loop then looks at the flags again.
      auto msg = out->PopFor(timings_.SenderPoll, stop);
      if (msg && !write(*msg)) return;
    }
  } catch (const std::exception& e) {
    log::Println(std::string("share client: sender failed: ") + e.what());
    ok_ = false;
  } catch (...) {
    log::Println("share client: sender failed");
    ok_ = false;
  }
  send_ok_ = false;
}

// Each CS_CREATE_SOCKET step replaces the queue, so one fetched before a reconnect gets no
// messages from the new connection.
std::shared_ptr<syncmanager::BoundedQueue<Message>> FSClient::Incoming() const {
  std::lock_guard lock(mu_);
  return incoming_;
}

// Replaces any earlier handler for the type. Welcome, pong, bye and FS_ZZZ messages are consumed
// by HandleMsg before handlers are looked up.
void FSClient::SetCustomHandler(uint8_t type, CustomHandler h) {
  std::lock_guard lock(mu_);
  handlers_[type] = std::move(h);
}

// Writes on the calling thread, past the queue. The handshake needs this, since SendMessage drops
// everything before CS_CONNECTED.
Status FSClient::WriteMessage(const Message& msg) {
  std::shared_ptr<net::Conn> conn;
  {
    std::lock_guard lock(mu_);
    conn = conn_;
  }
  if (!conn) return gq::Fail("not connected");
  return conn->WriteAll(ffpak::FFPack(msg) + "\r\n", timings_.Write);
}

// Performs the step of the current state and returns false once disconnected. A call may block
// while it dials, reads or sleeps.
bool FSClient::Do() {
  // If MAX_TRIES were 3, two failures would lead to a retry and the third to CS_SOCKET_FAILURE.
  auto failTry = [this] {
    if (++tries_ >= MAX_TRIES) {
      state_ = CS_SOCKET_FAILURE;
    } else {
      state_ = CS_WAIT_RETRY;
    }
  };
  switch (state_.load()) {
    case CS_NEW:
      tries_ = 0;
      state_ = CS_CREATE_SOCKET;
      return true;
    case CS_CREATE_SOCKET: {
      connected_ = false;
      std::shared_ptr<net::Conn> old;
      {
        std::lock_guard lock(mu_);
        // A partial line left from the old connection would otherwise be joined to the first line
        // of the new one.
        recv_.clear();
        incoming_ = NewQueue();
        outgoing_ = NewQueue();
        old = std::exchange(conn_, nullptr);
      }
      if (old) old->Shutdown();
      std::string host;
      int port = 0;
      Result<std::shared_ptr<net::Conn>> dialled = gq::Fail("bad address");
      // Host and Service are joined with nothing between them. An address that cannot be split
      // leaves the initial failure in dialled and counts as a failed try.
      if (net::SplitHostPort(Host + Service, host, port)) {
        dialled = net::Dial(host, port, timings_.Dial);
      }
      if (!dialled) {
        failTry();
        return true;
      }
      {
        std::lock_guard lock(mu_);
        conn_ = *dialled;
      }
      state_ = CS_HANDSHAKE_SEND;
      return true;
    }
    case CS_WAIT_RETRY:
      std::this_thread::sleep_for(timings_.WaitRetry);
      state_ = CS_CREATE_SOCKET;
      return true;
    case CS_HANDSHAKE_SEND:
      // Name "ann" with token "k1" is sent as the type byte followed by "ann:k1"; without a token
      // the colon is left out too.
      state_ = WriteMessage(std::string(1, static_cast<char>(FS_ID_CLIENT)) + Name +
                            (Token.empty() ? "" : ":" + Token))
                   ? CS_HANDSHAKE_WELCOME
                   : CS_WAIT_RETRY;
      return true;
    case CS_HANDSHAKE_WELCOME: {
      std::shared_ptr<net::Conn> conn;
      {
        std::lock_guard lock(mu_);
        conn = conn_;
      }
      auto line = wirelace::ReadLineWithTimeout(*conn, recv_, "\r\n", timings_.MaxLine);
      if (!line) {
        failTry();
        return true;
      }
      // The state stays as it is, so the next call reads again.
      if (!*line || (*line)->empty()) return true;
      if ((**line)[0] == static_cast<char>(FS_WELCOME_CLIENT)) {
        connected_ = true;
        state_ = CS_CONNECTED;
        // Called after the state change and without mu_, so the callback can already use
        // SendMessage.
        if (OnConnect) OnConnect();
      } else {
        state_ = CS_PROTOCOL_ERROR;
      }
      return true;
    }
    case CS_CONNECTED: {
      std::shared_ptr<net::Conn> conn;
      std::shared_ptr<syncmanager::BoundedQueue<Message>> out;
      {
        std::lock_guard lock(mu_);
        conn = conn_;
        out = outgoing_;
      }
      auto line = wirelace::ReadLineWithTimeout(*conn, recv_, "\r\n", timings_.MaxLine);
      if (!line) {
        state_ = CS_WAIT_RETRY;
        return true;
      }
      if (*line) {
        HandleMsg(ffpak::FFUnpack(**line));
        last_mesg_ = NowNanos();
      }
      // Comes after the read, so replies queued by HandleMsg go out in the same step.
      while (auto msg = out->TryPop()) {
        if (!WriteMessage(*msg)) {
          state_ = CS_WAIT_RETRY;
          break;
        }
      }
      return true;
    }
    case CS_ERROR:
      return true;
    case CS_SHUTDOWN: {
      std::shared_ptr<net::Conn> old;
      {
        std::lock_guard lock(mu_);
        old = std::exchange(conn_, nullptr);
      }
      if (old) old->Shutdown();
      state_ = CS_DISCONNECTED;
      return true;
    }
    case CS_SOCKET_FAILURE:
    case CS_PROTOCOL_ERROR:
      state_ = CS_DISCONNECTED;
      return true;
    case CS_DISCONNECTED:
      connected_ = false;
      return false;
  }
  return false;
}

// connected_ is tested before Do, so no further step runs once the welcome has come.
Status FSClient::Connect() {
  while (!connected_.load() && Do()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  tries_ = 0;
  if (connected_.load()) return {};
  return gq::Fail("Connection failed");
}

void FSClient::HandleMsg(const Message& msg) {
  if (msg.empty()) return;
  const auto type = static_cast<uint8_t>(msg[0]);
  if (type == FS_WELCOME_CLIENT || type == FS_PONG) {
    connected_ = true;
    return;
  }
  if (type == FS_BYE) {
    connected_ = false;
    // This ends ClientReader's loop, or makes the next Do call close the connection.
    state_ = CS_SHUTDOWN;
    return;
  }
  if (type == FS_ZZZ) {
    if (state_.load() == CS_CONNECTED) SendMessage(FS_PING, std::string(1, '\0'));
    return;
  }
  // The handler is copied and called after mu_ is released, because it may call methods that lock
  // mu_.
  CustomHandler h;
  std::shared_ptr<syncmanager::BoundedQueue<Message>> in;
  {
    std::lock_guard lock(mu_);
    if (auto it = handlers_.find(type); it != handlers_.end()) h = it->second;
    in = incoming_;
  }
  if (h) {
    h(*this, msg);
    return;
  }
  // TryPush drops the message when the queue is full, so a slow consumer does not hold up reading.
  if (!in->TryPush(msg)) log::VerbosePrintln("share client: incoming queue full; message dropped");
}

void FSClient::SendMessage(uint8_t type, const std::string& payload) {
  // Outside CS_CONNECTED the message is dropped without a log line.
  if (state_.load() != CS_CONNECTED) return;
  std::shared_ptr<syncmanager::BoundedQueue<Message>> out;
  {
    std::lock_guard lock(mu_);
    out = outgoing_;
  }
  if (!out->TryPush(std::string(1, static_cast<char>(type)) + payload)) {
    log::VerbosePrintln("share client: outgoing queue full; message dropped");
  }
}

// Only sets the state; the connection is shut down by the next Do call or by ClientReader as it
// leaves its loop.
void FSClient::Close() { state_ = CS_SHUTDOWN; }

}  // namespace gq::fastserv::client
