/*
 * The constructor installs handlers in a FakeService, whose connection threads then call them;
 * each handler cuts the payload apart at fixed offsets and colons. Tests seed records with Set and
 * read them back with File, while store and append requests change the same table. The handlers
 * hold a pointer to this object, so it must stay alive for as long as the service may receive
 * requests.
 */
#pragma once
// Test support: an in-memory file namespace behind a FakeService. It answers the load, validate,
// store, append, listing and exists requests of every namespace from one table of records keyed
// by path (no slashes at the ends), as the service would; other file requests get a plain
// success. The service's Received() counts the requests.

#include <map>
#include <mutex>
#include <string>

#include "api/testing/fake_service.h"
#include "filerecord/filerecord.h"
#include "utils/digest.h"

namespace gq::api::testsupport {

class FakeFiles {
 public:
  using Bundle = wirelace::WirelaceBundle;
  // Payloads begin with a session of this length, which handlers skip without checking. A shorter
  // payload makes substr throw.
  static constexpr std::size_t kSessionSize = 32;

  explicit FakeFiles(FakeService& service) {
    for (const char* id : {"ULD", "SLD", "LLD", "PLD", "ILD"}) {
      const bool named = id[0] == 'P' || id[0] == 'I';
      service.ReplyWith(id, [this, named](const Bundle& b) { return Load(b, named); });
    }
    for (const char* id : {"UCF", "SCF", "LCF", "PCF", "ICF"}) {
      service.ReplyWith(id, [this](const Bundle& b) { return Validate(b); });
    }
    for (const char* id : {"USV", "SSV", "LSV", "PSV", "ISV"}) {
      const bool named = id[0] == 'P' || id[0] == 'I';
      service.ReplyWith(id, [this, named](const Bundle& b) { return Store(b, named); });
    }
    for (const char* id : {"AUF", "ASF", "ALF", "APF"}) {
      service.ReplyWith(id, [this](const Bundle& b) { return Append(b); });
    }
    for (const char* id : {"UDR", "SDR", "LDR", "PDR", "IDR"}) {
      // The same text is returned whichever path is asked for.
      service.ReplyWith(id, [this](const Bundle&) {
        std::lock_guard lock(mu_);
        return std::optional<Bundle>(Bundle{"DIR", listing_, true});
      });
    }
    for (const char* id : {"UEF", "SEF", "LEF", "PEF", "IEF"}) {
      service.ReplyWith(id, [this](const Bundle& b) {
        // As in Validate, 16 bytes stand between the session and the path. Without a colon, find
        // gives npos and the whole rest is the path.
        std::string path = Trim(b.Payload.substr(kSessionSize + 16));
        path = path.substr(0, path.find(':'));
        std::lock_guard lock(mu_);
        return std::optional<Bundle>(Bundle{files_.count(path) ? "EOK" : "ENO", "", true});
      });
    }
    for (const char* id :
         {"ULF", "SLF", "LLF", "PLF", "ILF", "UCD", "SCD", "LCD", "PCD", "ICD", "UDF",
          "SDF", "LDF", "PDF", "USH", "SSH", "LSH", "PSH", "UMD", "SMD", "LMD", "PMD",
          "IMD", "RFU", "RFS", "RFL", "RFP", "USA", "SSA", "LSA", "PSA"}) {
      // These leave the table unchanged, so a record stays loadable after any of them.
      service.Reply(id, Bundle{"SOK", "", true});
    }
  }

  // Files the record under its path and name; its checksum is made from its content.
  void Set(filerecord::FileRecord r) {
    // The key must be built before r is moved from. Path "/a/b" and name "x" give "a/b/x".
    const std::string key = Trim(r.FilePath + "/" + r.FileName);
    std::lock_guard lock(mu_);
    files_[key] = Sealed(std::move(r));
  }
  std::optional<filerecord::FileRecord> File(const std::string& path) {
    std::lock_guard lock(mu_);
    auto it = files_.find(Trim(path));
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  void SetListing(std::string text) {
    std::lock_guard lock(mu_);
    listing_ = std::move(text);
  }

  // "/a/b/" becomes "a/b" and a text of slashes alone becomes empty; slashes inside are kept, even
  // doubled ones.
  static std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of('/');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of('/') - a + 1);
  }

 private:
  // Every record passes through here on its way into the table, which keeps checksum and size in
  // step with the content Validate answers for.
  static filerecord::FileRecord Sealed(filerecord::FileRecord r) {
    const std::string d = utils::MD5Raw(r.Content);
    std::copy(d.begin(), d.end(), r.Checksum.begin());
    r.ContentSize = static_cast<int64_t>(r.Content.size());
    return r;
  }

  std::optional<Bundle> Load(const Bundle& b, bool named) {
    std::string path = b.Payload.substr(kSessionSize);
    // Cuts at the last colon, so "a/b:n" loads "a/b".
    if (named) path = path.substr(0, path.rfind(':'));
    std::lock_guard lock(mu_);
    auto it = files_.find(Trim(path));
    if (it == files_.end()) return Bundle{"ERR", "no such file", true};
    return Bundle{"FIL", it->second.JSON(), true};
  }

  std::optional<Bundle> Validate(const Bundle& b) {
    const std::string digest = b.Payload.substr(kSessionSize, 16);
    std::string path = b.Payload.substr(kSessionSize + 16);
    path = path.substr(0, path.find(':'));
    std::lock_guard lock(mu_);
    auto it = files_.find(Trim(path));
    if (it == files_.end()) return Bundle{"ERR", "no such file", true};
    const auto& sum = it->second.Checksum;
    // A matching digest gets a short COK; otherwise the full record is sent, as for a load.
    if (digest == std::string(sum.begin(), sum.end())) return Bundle{"COK", "{}", true};
    return Bundle{"FIL", it->second.JSON(), true};
  }

  std::optional<Bundle> Store(const Bundle& b, bool named) {
    const std::string rest = b.Payload.substr(kSessionSize);
    std::size_t colon = rest.find(':');
    const std::string path = rest.substr(0, colon);
    // "/a/b:hi:x" without a name stores "hi:x"; with one, "hi" is skipped and "x" is stored. Later
    // colons belong to the content.
    if (named) colon = rest.find(':', colon + 1);
    filerecord::FileRecord r;
    r.FilePath = path.substr(0, path.rfind('/'));
    r.FileName = path.substr(path.rfind('/') + 1);
    r.Content = rest.substr(colon + 1);
    std::lock_guard lock(mu_);
    // Replaces an existing record entirely; nothing of the old one is merged in.
    files_[Trim(path)] = Sealed(std::move(r));
    return Bundle{"SOK", "", true};
  }

  std::optional<Bundle> Append(const Bundle& b) {
    const std::string rest = b.Payload.substr(kSessionSize);
    const std::size_t first = rest.find(':');
    // The text starts after the second colon for each of the append ids, so no flag is needed
    // here.
    const std::size_t second = rest.find(':', first + 1);
    const std::string path = Trim(rest.substr(0, first));
    std::lock_guard lock(mu_);
    auto it = files_.find(path);
    if (it == files_.end()) return Bundle{"ERR", "no such file", true};
    it->second.Content += rest.substr(second + 1);
    // Sealing again changes the checksum, so a client validating with the old digest now receives
    // the new record.
    it->second = Sealed(std::move(it->second));
    return Bundle{"AOK", "", true};
  }

  // Guards files_ and listing_, which the service's threads and the test's own thread both use.
  std::mutex mu_;
  std::map<std::string, filerecord::FileRecord> files_;
  std::string listing_;
};

}  // namespace gq::api::testsupport
