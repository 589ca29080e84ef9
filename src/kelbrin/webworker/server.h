#pragma once
// EditorServer: the local web server of the browser editor. It listens on a loopback address
// only, serves the routes of Router over HTTP (or HTTPS with a certificate and key), and turns
// each websocket connection on /ws into a browser session whose events go to the dispatcher.
//
// Every route that reads user data, and the websocket, needs the key made at each start (Token)
// as the query parameter "token". Connections past MaxConnections are refused with 503; one
// that sends no whole request within RequestTimeout is closed.
//
// Threads: one thread runs one context for the listener and every connection; Shutdown (and the
// destructor) ends the connections and joins it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/errors/error.h"
#include "kelbrin/webworker/dispatcher.h"
#include "kelbrin/webworker/session.h"

namespace gq::webworker {

struct ServerOptions {
  DispatcherDeps Events;
  // Largest websocket message taken from a browser.
  size_t MaxMessageBytes = 32 * 1024 * 1024;
  // Where the editor's own files come from; none reads LOCAL_GQ_IDE and picks ./ide or the
  // embedded files.
  std::function<Result<std::string>(const std::string& path)> EditorFile;
  // The virtual file system's reads; the real ones by default.
  std::function<Result<std::string>(const std::string& path)> VirtualFile;
  // The card pages, by list; the virtual file system's by default.
  std::function<std::string(const std::string& list, const std::string& address)> CardPage;
  // The window picture; IDEScreenShot by default.
  std::function<std::string()> Screen;
  // Connections open at once; past it the server answers 503 and closes.
  size_t MaxConnections = 64;
  // How long a connection may take for a whole request, and wait between requests.
  std::chrono::milliseconds RequestTimeout{5000};
  // Sends the text-screen changes every interval.
  std::chrono::milliseconds TextInterval = TextMirror::kInterval;
};

class EditorServer {
 public:
  explicit EditorServer(ServerOptions options = {});
  ~EditorServer();
  EditorServer(const EditorServer&) = delete;
  EditorServer& operator=(const EditorServer&) = delete;

  // Opens the listener on the loopback address ("localhost:1967", "127.0.0.1:0") and starts
  // serving; the error when the address is not a loopback one, the listener cannot open or the
  // certificate pair cannot be loaded. A second call while running changes nothing.
  Status Start(const std::string& address, const std::string& certFile = {},
               const std::string& keyFile = {});
  // Ends every connection and joins the threads; Start may be called again.
  void Shutdown();

  bool Running() const { return serverRunning.load(); }
  // host:port as the browser reaches it, the real port in place of 0.
  std::string Address() const;
  uint16_t Port() const;
  // The key of this start (32 hexadecimal digits); empty while not running.
  std::string Token() const;
  // Connections open now, websockets included.
  size_t Connections() const;
  bool SessionExists() const { return current_.Get() != nullptr; }
  std::shared_ptr<SessionManager> Session() const { return current_.Get(); }
  Dispatcher& Events() { return *events_; }

  struct Impl;  // the listener and the connections

 private:
  std::atomic<bool> serverRunning{false};
  CurrentSession current_;
  std::unique_ptr<Dispatcher> events_;
  std::unique_ptr<Impl> impl_;
  ServerOptions options_;
};

// The editor file reader that LOCAL_GQ_IDE chooses: ./ide when it is set and not empty, the
// embedded files otherwise.
std::function<Result<std::string>(const std::string& path)> EditorFileReader();
// Host files under base, refusing any path that resolves outside it.
Result<std::string> ReadConfinedFile(const std::string& base, const std::string& path);

}  // namespace gq::webworker
