#include "core/memory/share/share_service.h"

#include <algorithm>
#include <cctype>

#include "core/memory/layout.h"
#include "core/memory/memory_map.h"
#include "core/settings/network.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "encoding/mempak/mempak.h"
#include "log/log.h"
#include "utils/gzip.h"

namespace gq::share {
namespace {

using memory::KELBRIN_MEMORY_SIZE;
using memory::KELBRIN_SIM_SIZE;

bool Excluded(int64_t addr) {
  return (addr >= memory::HALVORN_2ND_DISKII_BASE && addr < memory::HALVORN_SONNETIDE_PATH_LOOP) ||
         (addr >= memory::KELBRIN_MAPPED_CAM_BASE && addr <= memory::KELBRIN_MAPPED_CAM_END) ||
         (addr >= memory::KELBRIN_DISKII_BASE && addr < memory::KELBRIN_VOXEL_DEPTH);
}

void Put24(std::string& out, std::size_t at, uint32_t v) {
  out[at] = static_cast<char>((v >> 16) & 0xff);
  out[at + 1] = static_cast<char>((v >> 8) & 0xff);
  out[at + 2] = static_cast<char>(v & 0xff);
}

std::string Header() { return std::string("B\0\0\0", 4); }

std::string Trim(std::string s) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
  s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
  return s;
}

const fastserv::Message kRefused(1, '\0');

}  // namespace

const std::map<std::string, Profile>& PROFILES() {
  using namespace memory;
  static const std::map<std::string, Profile> profiles = {
      {"PDL0", {PDL0, 0, 0, 0}}, {"PDL1", {PDL1, 0, 0, 0}},    {"PDL2", {PDL2, 0, 0, 0}},
      {"PDL3", {PDL3, 0, 0, 0}}, {"JOY0", {PDL0, PDL1, 0, 0}}, {"JOY1", {PDL2, PDL3, 0, 0}},
      {"NONE", {0, 0, 0, 0}},
  };
  return profiles;
}

SlotShare::SlotShare(ShareOptions options)
    : options_(std::move(options)), mapper_{{"player0", "PDL0"}, {"player1", "PDL1"}} {}

SlotShare::~SlotShare() { Stop(); }

std::shared_ptr<SlotShare> NewShareService(ShareOptions options) {
  return std::make_shared<SlotShare>(std::move(options));
}

void SlotShare::Start(std::shared_ptr<memory::ShareControl> control, memory::MemoryMap& map,
                      int slot, int port) {
  std::lock_guard running(run_mu_);
  StopServing();
  const std::string host = settings::ShareAddress.Get();
  const std::string address = host + ":" + std::to_string(port);
  // An empty setting asks for a token made at random for this start; there is never none.
  std::string token = settings::ShareToken.Get();
  if (token.empty()) {
    auto made = fastserv::MakeToken();
    if (!made) {
      log::Printf("slot sharing could not start on %s: %s\n", address.c_str(),
                  made.error().Message.c_str());
      return;
    }
    token = std::move(*made);
  }
  std::unique_ptr<Server> old;
  Server* server = nullptr;
  {
    std::lock_guard lock(mu_);
    port_ = port;
    slotid_ = slot;
    mm_ = &map;
    start_ = std::chrono::steady_clock::now();
    sc_ = std::move(control);
    token_ = token;
    fastserv::ServerOptions so;
    so.Token = token;
    so.AllowRemote = settings::ShareAllowRemote.load();
    // Each start has its own server, with this start's token; the stopped one goes.
    old = std::move(s_);
    s_ = std::make_unique<Server>(address, Handlers(), so);
    s_->OnConnect = [this](const std::string& name) { OnConnect(name); };
    s_->OnDisconnect = [this] { OnDisconnect(); };
    in_ = std::make_shared<syncmanager::BoundedQueue<memory::MemoryChangeRef>>(kChangeQueue);
    server = s_.get();
  }
  old.reset();
  // The listener opens first: a share that cannot listen installs nothing.
  if (auto st = server->Run(); !st) {
    log::Printf("slot sharing could not start on %s: %s\n", address.c_str(),
                st.error().Message.c_str());
    return;
  }
  // The peer's owner needs the token to join: identify as "F" name ":" token.
  log::Printf("slot %d shared on %s:%d; share token %s\n", slot, host.c_str(), server->Port(),
              token.c_str());
  sender_stop_ = std::stop_source();
  sending_ = true;
  sender_ = std::jthread([this, stop = sender_stop_.get_token()](std::stop_token) {
    try {
      if (options_.UseNewSender) {
        BusyBeeNew(stop);
      } else {
        BusyBee(stop);
      }
    } catch (const std::exception& e) {
      log::Println(std::string("slot sharing: sender failed: ") + e.what());
    } catch (...) {
      log::Println("slot sharing: sender failed");
    }
    sending_ = false;
  });
  std::weak_ptr<SlotShare> weak = weak_from_this();
  map.SetCustomLogger(slot, [weak](memory::MemoryChangeRef change) {
    if (auto self = weak.lock()) self->Post(std::move(change));
  });
  map.SetCustomAudioLogger(
      slot, [weak](int64_t count, int64_t rate, bool packed, std::vector<uint64_t> words) {
        if (auto self = weak.lock()) self->Audio(count, rate, packed, std::move(words));
      });
  map.SetEngineScriptCallback(slot, [weak](int s, const std::string& text) {
    if (auto self = weak.lock()) self->SonnetideCommand(s, text);
  });
}

fastserv::HandlerMap SlotShare::Handlers() {
  fastserv::HandlerMap handlers;
  auto bind = [this](auto method) {
    return
        [this, method](Client& c, Server& s, const Message& m) { return (this->*method)(c, s, m); };
  };
  handlers[fastserv::FS_CLIENTMEM] = bind(&SlotShare::MemHandler);
  handlers[fastserv::FS_MEMSYNC_REQUEST] = bind(&SlotShare::FullHandler);
  handlers[fastserv::FS_REQUEST_TRANSFER_OWNERSHIP] = bind(&SlotShare::OwnershipHandler);
  handlers[fastserv::FS_ALLOCATE_CONTROL] = bind(&SlotShare::ControlHandler);
  handlers[fastserv::FS_REMOTE_PARSE] = bind(&SlotShare::CommandHandler);
  handlers[fastserv::FS_REMOTE_EXEC] = bind(&SlotShare::ExecHandler);
  return handlers;
}

void SlotShare::Stop() {
  std::lock_guard running(run_mu_);
  StopServing();
}

void SlotShare::StopServing() {
  memory::MemoryMap* map = nullptr;
  int slot = 0;
  Server* server = nullptr;
  {
    std::lock_guard lock(mu_);
    map = mm_;
    slot = slotid_;
    server = s_.get();
  }
  if (!server) return;
  // A writer waiting for room in the queue is let go before the loggers are taken out.
  sending_ = false;
  sender_stop_.request_stop();
  if (map) {
    map->SetCustomLogger(slot, nullptr);
    map->SetCustomAudioLogger(slot, nullptr);
  }
  if (sender_.joinable()) sender_.join();
  server->Stop();
}

void SlotShare::Post(memory::MemoryChangeRef change) {
  std::shared_ptr<syncmanager::BoundedQueue<memory::MemoryChangeRef>> q;
  {
    std::lock_guard lock(mu_);
    q = in_;
  }
  if (!q || !sending_.load()) return;
  (void)q->Push(std::move(change), sender_stop_.get_token());
}

int SlotShare::Append(const memory::MemoryChange& change, std::string& batch) {
  if (change.Value.empty()) return 0;
  const int64_t addr = change.Global % KELBRIN_MEMORY_SIZE;
  memory::MemoryMap* map;
  int slot;
  {
    std::lock_guard lock(mu_);
    map = mm_;
    slot = slotid_;
  }
  if (addr < KELBRIN_SIM_SIZE && !(map && map->IsMappedAddress(slot, addr))) return 0;
  if (Excluded(addr)) return 0;
  if (change.Value.size() > 3) {
    auto block = mempak::EncodeBlock(slot, addr, change.Value);
    if (!block) return 0;
    const std::size_t at = batch.size();
    batch.append(4, '\0');
    batch[at] = static_cast<char>(kBlockEntry);
    Put24(batch, at + 1, static_cast<uint32_t>(block->size()));
    batch.append(block->begin(), block->end());
    return 1;
  }
  int added = 0;
  for (std::size_t i = 0; i < change.Value.size(); ++i) {
    auto rec = mempak::Encode(slot, addr + static_cast<int64_t>(i), change.Value[i], false);
    if (!rec) continue;
    batch.append(rec->begin(), rec->end());
    ++added;
  }
  return added;
}

void SlotShare::Send(std::string& batch, int& count) {
  if (count == 0) return;
  Put24(batch, 1, static_cast<uint32_t>(count));
  byte_count_ += static_cast<int64_t>(batch.size());
  log::Verbosef("Sending payload of %d bytes\n", static_cast<int>(batch.size()));
  Server* server;
  {
    std::lock_guard lock(mu_);
    server = s_.get();
  }
  if (server) (void)server->Broadcast(std::move(batch));
  batch = Header();
  count = 0;
}

void SlotShare::BusyBee(std::stop_token stop) {
  std::shared_ptr<syncmanager::BoundedQueue<memory::MemoryChangeRef>> q;
  {
    std::lock_guard lock(mu_);
    q = in_;
  }
  std::string batch = Header();
  int count = 0;
  auto next = std::chrono::steady_clock::now() + options_.Tick;
  while (!stop.stop_requested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= next) {
      Send(batch, count);
      next = now + options_.Tick;
      continue;
    }
    auto change = q->PopFor(next - now, stop);
    if (!change || !*change) continue;
    count += Append(**change, batch);
    if (batch.size() >= options_.MaxBatchBytes || count >= 0xFFFF00) Send(batch, count);
  }
}

void SlotShare::BusyBeeNew(std::stop_token stop) {
  std::shared_ptr<syncmanager::BoundedQueue<memory::MemoryChangeRef>> q;
  memory::MemoryMap* map;
  int slot;
  {
    std::lock_guard lock(mu_);
    q = in_;
    map = mm_;
    slot = slotid_;
  }
  std::map<int64_t, uint64_t> latest;
  auto next = std::chrono::steady_clock::now() + options_.NewTick;
  while (!stop.stop_requested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= next) {
      next = now + options_.NewTick;
      if (latest.empty()) continue;
      std::string batch = Header();
      int count = 0;
      for (const auto& [addr, value] : latest) {
        if (auto rec = mempak::Encode(slot, addr, value, false)) {
          batch.append(rec->begin(), rec->end());
          ++count;
        }
      }
      latest.clear();
      Send(batch, count);
      continue;
    }
    auto change = q->PopFor(next - now, stop);
    if (!change || !*change || (*change)->Value.empty()) continue;
    const int64_t addr = (*change)->Global % KELBRIN_MEMORY_SIZE;
    if (addr < KELBRIN_SIM_SIZE && !(map && map->IsMappedAddress(slot, addr))) continue;
    for (std::size_t i = 0; i < (*change)->Value.size(); ++i) {
      latest[addr + static_cast<int64_t>(i)] = (*change)->Value[i];
    }
  }
}

void SlotShare::Audio(int64_t, int64_t rate, bool, std::vector<uint64_t> words) {
  words.insert(words.begin(), static_cast<uint64_t>(rate));
  auto packed = mempak::PackSliceUints(words);
  if (!packed) return;
  Message msg(1, 'E');
  msg.append(packed->begin(), packed->end());
  std::lock_guard lock(mu_);
  if (s_) (void)s_->Broadcast(std::move(msg));
}

void SlotShare::SonnetideCommand(int, const std::string& text) {
  std::lock_guard lock(mu_);
  if (s_) (void)s_->Broadcast("U" + text);
}

std::vector<std::string> SlotShare::GetUsers() const {
  std::lock_guard lock(mu_);
  if (!s_ || !s_->Running()) return {};
  return s_->GetUsers();
}

int SlotShare::Port() const {
  std::lock_guard lock(mu_);
  return s_ && s_->Running() ? s_->Port() : 0;
}

std::string SlotShare::Token() const {
  std::lock_guard lock(mu_);
  return token_;
}

int SlotShare::Connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

std::string SlotShare::ProfileOf(const std::string& user) const {
  std::lock_guard lock(mu_);
  auto it = mapper_.find(user);
  return it == mapper_.end() ? std::string() : it->second;
}

std::shared_ptr<memory::ShareControl> SlotShare::Control() const {
  std::lock_guard lock(mu_);
  return sc_;
}

Status SlotShare::FullHandler(Client& c, Server&, const Message&) {
  std::vector<uint8_t> frozen;
  int slot;
  {
    std::lock_guard lock(mu_);
    slot = slotid_;
  }
  if (auto sc = Control()) frozen = sc->Freeze(slot);
  const std::string gz = utils::GZIPBytes(
      std::string_view(reinterpret_cast<const char*>(frozen.data()), frozen.size()));
  return c.SendMessage("A" + gz);
}

Status SlotShare::OwnershipHandler(Client& c, Server& s, const Message& msg) {
  const std::string target = msg.substr(1);
  if (s.IsOwner(c) && s.TransferOwnership(c, target)) return c.SendMessage("N");
  return c.SendMessage(kRefused);
}

Status SlotShare::ControlHandler(Client& c, Server& s, const Message& msg) {
  if (!s.IsOwner(c)) return c.SendMessage(kRefused);
  const std::string rest = msg.substr(1);
  const auto colon = rest.find(':');
  if (colon == std::string::npos) return c.SendMessage(kRefused);
  std::string user = Trim(rest.substr(0, colon));
  std::string profile = Trim(rest.substr(colon + 1));
  std::transform(user.begin(), user.end(), user.begin(),
                 [](unsigned char ch) { return std::tolower(ch); });
  std::transform(profile.begin(), profile.end(), profile.begin(),
                 [](unsigned char ch) { return std::toupper(ch); });
  if (!PROFILES().contains(profile) || !s.Find(user)) return c.SendMessage(kRefused);
  {
    std::lock_guard lock(mu_);
    mapper_[user] = profile;
  }
  return c.SendMessage(std::string("P\0", 2));
}

Status SlotShare::CommandHandler(Client& c, Server& s, const Message& msg) {
  if (!s.IsOwner(c)) return c.SendMessage(kRefused);
  int slot;
  {
    std::lock_guard lock(mu_);
    slot = slotid_;
  }
  if (auto sc = Control()) sc->InjectCommands(slot, msg.substr(1));
  return {};
}

Status SlotShare::ExecHandler(Client& c, Server& s, const Message& msg) {
  if (!s.IsOwner(c)) return c.SendMessage(kRefused);
  int slot;
  {
    std::lock_guard lock(mu_);
    slot = slotid_;
  }
  if (auto sc = Control()) {
    sc->Halt(slot);
    sc->InjectCommands(slot, msg.substr(1));
  }
  return {};
}

Status SlotShare::MemHandler(Client& c, Server&, const Message& msg) {
  const std::string rest = msg.substr(1);
  auto req = mempak::Decode(std::span(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()));
  if (!req || req->Read) return {};
  // The word the sender's profile maps the write to; nothing is written to it.
  const std::string profile = ProfileOf(c.Name);
  int64_t target = static_cast<int64_t>(req->Address);
  if (auto it = PROFILES().find(profile); it != PROFILES().end()) {
    const int64_t index = target - memory::PDL0;
    if (index >= 0 && index < 4) target = it->second[static_cast<std::size_t>(index)];
  }
  (void)target;
  return {};
}

void SlotShare::OnConnect(const std::string& name) {
  int n;
  int slot;
  {
    std::lock_guard lock(mu_);
    n = ++connections_;
    mapper_[name] = "JOY0";
    slot = slotid_;
  }
  log::Verbosef("Connection on slot #%d - now %d users\n", slot, n);
  if (n > 0) {
    std::shared_ptr<memory::ShareControl> sc;
    while (!(sc = Control()) && sending_.load()) std::this_thread::sleep_for(options_.ControlPoll);
    if (sc) sc->ResumeTheWorld(slot);
  }
}

void SlotShare::OnDisconnect() {
  int n;
  int slot;
  {
    std::lock_guard lock(mu_);
    n = --connections_;
    slot = slotid_;
  }
  log::Verbosef("Disconnection from slot #%d - now %d users\n", slot, n);
  if (n == 0) {
    if (auto sc = Control()) sc->StopTheWorld(slot);
  }
}

}  // namespace gq::share
