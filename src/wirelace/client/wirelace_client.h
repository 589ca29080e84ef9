#pragma once
// WirelaceClient keeps one TCP connection to the network service. Callers queue bundles; one
// spooler thread per connection writes them, reads lines, answers the control messages (WCM,
// POG, ZZZ, CLS, RCV, IGN) and hands every other bundle to a requester waiting for its id, to a
// handler registered for it, or to the Incoming queue.
//
// Beside the spooler the client offers two other modes on the same steps: a single-thread mode
// (ConnectSingle, then the owner drives ClientSenderSingle and ClientReaderSingle and watches
// NeedReconnect) and a two-thread mode (ConnectTwoThreads: a sender and a reader thread, owned
// and joined by the client like the spooler). Reconnect dials again and announces SendChannel.
//
// Locks: handoff_mu_, handlers_mu_, subs_mu_, token_mu_ and pending_mu_ are each held only for
// one lookup or change and never together; conn_mu_ guards the connection pointer and the
// threads. No lock is held while a bundle is handed over or a handler runs.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/error.h"
#include "core/syncmanager/bounded_queue.h"
#include "net/tcp/tcp.h"
#include "wirelace/bundle.h"

namespace gq::wirelace::client {

using SteadyClock = std::chrono::steady_clock;

// Every wait of the client; tests shorten them.
struct Timings {
  std::chrono::milliseconds Dial{10'000};
  std::chrono::milliseconds Welcome{5'000};
  std::chrono::milliseconds PingAfter{15'000};
  std::chrono::milliseconds ClosePause{1'000};
  std::chrono::milliseconds IdlePause{250};
  std::chrono::milliseconds WriteAttempt{100};
  int WriteTries = 5;
  std::chrono::milliseconds AfterConnect{100};
  std::chrono::milliseconds QueueRoom{5'000};  // how long a full Outgoing may hold a sender
  std::chrono::milliseconds SingleStep{5};     // the single-thread connect's pause
  std::chrono::milliseconds ThreadWrite{500};  // the sender thread's one write attempt
  std::chrono::milliseconds ThreadIdle{5};     // the sender thread's wait for a bundle
  std::chrono::milliseconds ReaderIdle{1};     // the reader thread's pause after a quiet poll
  std::chrono::milliseconds ReconnectStep{50};
  std::function<SteadyClock::time_point()> Now = [] { return SteadyClock::now(); };
};

class WirelaceClient;
using Handler = std::function<void(WirelaceClient&, const WirelaceBundle&)>;

inline constexpr std::size_t kQueueCapacity = 10'000;

class WirelaceClient {
 public:
  WirelaceClient(std::string host, std::string service, std::string name, std::string proto,
                 Timings timings = {});
  // Stops and joins the spooler and closes the connection, without the closing pause.
  ~WirelaceClient();
  WirelaceClient(const WirelaceClient&) = delete;
  WirelaceClient& operator=(const WirelaceClient&) = delete;

  const std::string Host, Service, Name, Proto;

  // Dials, starts the spooler, sends the hello (QCK with Name) and waits for WCM or POG.
  // Errors: the dial error, or "Timeout".
  Status ConnectTCP();
  Status Connect() { return ConnectTCP(); }
  // Queues a bundle; dials first when no attempt has been made or the last one failed. With no
  // spooler to write it the bundle is dropped (and a verbose line says so).
  void SendMessage(std::string id, std::string payload, bool binary);
  // Sends and waits for the first bundle under valid or err. Errors: "timeout", or the text of
  // the bundle that came under err.
  Result<WirelaceBundle> SendMessageAndCatchResponses(std::string id, std::string payload,
                                                      bool binary, const std::string& valid,
                                                      const std::string& err,
                                                      std::chrono::milliseconds timeout);
  // Marks the client not connected, pauses, then closes the connection. A "udp" client holds
  // no datagram socket (nothing opens one), so it closes its stream connection as well.
  void Close();
  // Closes the connection at once and joins the spooler; never from the spooler itself.
  void Stop() { StopSpooler(); }

  // Single-thread mode: clears NeedReconnect and connects on the caller's thread, stepping the
  // sender and the reader until the welcome. Errors: the dial error, or "Timeout" when no
  // welcome comes within the welcome time.
  Status ConnectSingle();
  Status ConnectTCPSingle();
  // One sender step (true when something was written) and one receive step (false when the
  // line failed) on the current connection; false when there is none.
  bool ClientSenderSingle();
  bool ClientReaderSingle();
  // Two-thread mode: dials, starts a sender thread and a reader thread, sends the hello and
  // waits for the welcome. Errors as for ConnectTCP.
  Status ConnectTwoThreads();
  // Waits (up to the welcome time) while the threads of the two-thread mode run, dials again
  // through ConnectTCP and sends SND with SendChannel. Errors: ConnectTCP's.
  Status Reconnect();
  // Tells the writer to close the connection; the reader then ends.
  void Quit() { quit_ = true; }

  void SetSendChannel(std::string channel);
  std::string SendChannel() const;
  bool NeedReconnect() const { return need_reconnect_.load(); }
  bool SendOK() const { return send_ok_.load(); }
  bool RecvOK() const { return recv_ok_.load(); }
  // The unwritten rest of the line whose write failed; kept, never sent again.
  std::string Pending() const;

  bool HasSubscription(const std::string& channel) const;
  Status SubscribeChannel(const std::string& channel);
  Status UnsubscribeChannel(const std::string& channel);
  std::vector<std::string> Subscriptions() const;

  void SetCustomHandler(const std::string& id, Handler handler);
  // Dispatches one received bundle: control, requester, handler, Incoming.
  void HandleMsg(const WirelaceBundle& msg);

  bool Connected() const { return connected_.load(); }
  bool OK() const { return ok_.load(); }
  bool SpoolerRunning() const { return spooling_.load(); }
  std::array<uint8_t, 16> Token() const;
  std::string TokenBytes() const;

  // Bundles for the API client. When full, the oldest entry makes room.
  syncmanager::BoundedQueue<WirelaceBundle> Incoming{kQueueCapacity};
  syncmanager::BoundedQueue<WirelaceBundle> Outgoing{kQueueCapacity};

 private:
  struct Handoff {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<WirelaceBundle> got;
    bool open = true;
  };

  void Spool(std::stop_token stop, std::shared_ptr<net::Conn> conn);
  void ClientSender(std::stop_token stop, std::shared_ptr<net::Conn> conn);
  void ClientReader(std::stop_token stop, std::shared_ptr<net::Conn> conn);
  // Dials Host + Service; sets OK, also when the dial fails.
  Result<std::shared_ptr<net::Conn>> Dial();
  // Ends the earlier connection's threads and dials again; the caller holds connect_mu_.
  Result<std::shared_ptr<net::Conn>> Redial();
  // Queues the hello and waits for the welcome.
  Status AwaitWelcome();
  void WriteFailed(std::string remainder);
  bool SenderStep(net::Conn& conn);
  bool ReaderStep(net::Conn& conn, std::string& buffer);
  void StopSpooler();
  std::shared_ptr<net::Conn> CurrentConn() const;
  void Enqueue(WirelaceBundle b);
  void PutIncoming(WirelaceBundle b);

  const Timings timings_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> ok_{false};
  std::atomic<bool> spooling_{false};
  std::atomic<bool> need_reconnect_{false};
  std::atomic<int64_t> last_mesg_{0};  // SteadyClock ticks
  std::atomic<bool> ping_queued_{false};
  std::atomic<bool> send_ok_{false};
  std::atomic<bool> recv_ok_{false};
  std::atomic<bool> quit_{false};
  // A single-thread owner drives the steps: bundles queued meanwhile are written by it.
  std::atomic<bool> single_{false};
  std::string single_buffer_;  // the single-thread owner's receive buffer

  mutable std::mutex pending_mu_;
  std::string pending_;
  std::string send_channel_;

  mutable std::mutex conn_mu_;
  std::shared_ptr<net::Conn> conn_;
  std::jthread spooler_;
  std::jthread sender_;
  std::jthread reader_;

  std::mutex connect_mu_;  // one dial at a time
  std::mutex welcome_mu_;
  std::condition_variable welcome_cv_;

  mutable std::mutex token_mu_;
  std::array<uint8_t, 16> token_{};

  mutable std::mutex subs_mu_;
  std::map<std::string, int64_t> subscription_;

  mutable std::mutex handlers_mu_;
  std::map<std::string, Handler> handlers_;

  std::mutex handoff_mu_;
  std::map<std::string, std::shared_ptr<Handoff>> distributor_;
};

std::shared_ptr<WirelaceClient> NewWirelaceClient(std::string host, std::string service,
                                                  std::string name, std::string proto,
                                                  Timings timings = {});

}  // namespace gq::wirelace::client
