// The memory-share protocol as a peer's bytes reach it: the line reader over a connection, the
// identification line, then each line unpacked and dispatched, as the share's owner, to the slot
// share's handlers on a running server.
#include <openssl/crypto.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/memory/share/share_service.h"
#include "encoding/ffpak/ffpak.h"
#include "encoding/mempak/mempak.h"
#include "fastserv/fastserv.h"
#include "fuzz/fuzz_support.h"
#include "net/tcp/tcp.h"
#include "wirelace/lines.h"

namespace {

using namespace gq;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
constexpr std::size_t kMaxLine = 1 << 16;

struct Rig {
  Rig() {
    // The library starts on this thread, not on the first peer thread: the state it keeps for
    // the thread that started it would otherwise go with that thread.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    writer = std::make_shared<net::Conn>(net::SocketFd(fds[0]));
    reader = std::make_shared<net::Conn>(net::SocketFd(fds[1]));
    fastserv::ServerOptions o;
    o.Token = std::string(kToken);
    o.MaxLine = kMaxLine;
    server = std::make_unique<fastserv::Server>("127.0.0.1:0", share->Handlers(), o);
    // Ownership is settled as peers come and go.
    server->OnConnect = [](const std::string&) {};
    server->OnDisconnect = [] {};
    if (!server->Run()) std::abort();
  }
  // The listed peer that owns the share, joined again when a message of the last input ended
  // it: the owner's requests are the ones that reach the slot.
  std::shared_ptr<fastserv::Client> Owner() {
    if (owner && owner->Connected.load() && server->IsOwner(*owner)) return owner;
    owner.reset();
    if (line) line->Shutdown();
    auto dialled = net::Dial("127.0.0.1", server->Port(), std::chrono::seconds(5));
    if (!dialled) std::abort();
    line = *dialled;
    // A name of its own each time: the peer before may still be listed while it leaves.
    const std::string name = "fuzz" + std::to_string(++joins);
    (void)line->WriteAll("F" + name + ":" + std::string(kToken) + "\r\n", std::chrono::seconds(5));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!owner && std::chrono::steady_clock::now() < until) {
      auto c = server->Find(name);
      if (c && c->Connected.load() && server->IsOwner(*c)) {
        owner = c;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    if (!owner) std::abort();
    return owner;
  }
  // Takes what the server wrote back, so the line never fills.
  void Drain() {
    if (owner) {
      while (owner->Incoming.TryPop()) {
      }
    }
    while (line) {
      auto got = line->Read(1 << 16, std::chrono::milliseconds(0));
      if (!got || got->empty()) break;
    }
  }
  std::shared_ptr<share::SlotShare> share = share::NewShareService();
  std::shared_ptr<net::Conn> writer, reader;
  std::unique_ptr<fastserv::Server> server;
  std::shared_ptr<net::Conn> line;
  std::shared_ptr<fastserv::Client> owner;
  int joins = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  // Larger inputs would fill the socket buffer before the reader runs.
  if (size > 100'000) return 0;
  const std::string input = gq::fuzz::Text(data, size);
  if (!rig.writer->WriteAll(input, std::chrono::seconds(1))) return 0;
  // Every byte written is either in a line taken or still in the buffer: then the reader has
  // seen it all, and no read waits for bytes that will not come.
  std::string buffer;
  std::size_t taken = 0;
  std::shared_ptr<fastserv::Client> peer;
  bool closed = false;
  while (taken + buffer.size() < size || buffer.find("\r\n") != std::string::npos) {
    auto line = wirelace::ReadLineWithTimeout(*rig.reader, buffer, "\r\n", peer ? kMaxLine : 4096);
    if (!line) {
      closed = true;
      break;
    }
    if (!*line) continue;
    taken += (*line)->size() + 2;
    if (!peer) {
      auto name = fastserv::ReadIdentification(**line, kToken);
      if (!name) {
        closed = true;
        break;
      }
      peer = rig.Owner();
      continue;
    }
    rig.server->HandleSingleClientMsg(*peer, ffpak::FFUnpack(**line));
    rig.Drain();
    if (!peer->Connected.load()) {
      closed = true;
      break;
    }
  }
  // A line too long or a refused peer leaves bytes behind: they go, so the next input starts
  // on an empty connection.
  if (closed) {
    std::string rest;
    while (taken + buffer.size() + rest.size() < size) {
      auto got = rig.reader->Read(size, std::chrono::milliseconds(50));
      if (!got) break;
      rest += *got;
    }
  }
  return 0;
}

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  const std::string hello = "Falice:" + std::string(kToken) + "\r\n";
  auto line = [](std::string_view msg) { return ffpak::FFPack(msg) + "\r\n"; };
  std::string mem;
  if (auto rec = mempak::Encode(0, 0xC000, 0x41, false)) {
    mem = line("D" + std::string(rec->begin(), rec->end()));
  }
  PutSeed(dir, "hello", hello);
  PutSeed(dir, "ping-bye", hello + line("I") + line("K"));
  PutSeed(dir, "memory", hello + mem);
  PutSeed(dir, "requests",
          hello + line("@0") + line("Mbob") + line("Obob:joy1") + line("Qprint 1") +
              line("Sprint 2") + line("C\xff\r\n"));
  PutSeed(dir, "bad-token", "Falice:wrong\r\n" + line("Qerall"));
}
