/*
 * Collects project folders as card records and renders such records as an HTML fragment.
 * GetProjectsIn lists a folder through the given CardSources and fills one record per accepted
 * entry, with GetGQPDescription reading the description through the same sources; the user,
 * example and template lists only fix the folder. Records hold names and descriptions as raw text,
 * and RenderCardPage escapes them as it writes them out.
 */
#include "kelbrin/webworker/cards.h"

#include <fmt/format.h>

#include "core/types/json_writer.h"
#include "files/listing.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/users.h"

namespace gq::webworker {
namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Text with n separators gives n + 1 pieces, so even an empty text gives one empty piece and
// front() on the result is valid.
std::vector<std::string> Split(const std::string& text, std::string_view sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(sep, from);
    if (at == std::string::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    out.push_back(text.substr(from, at - from));
    from = at + sep.size();
  }
}

// A name that could leave the "load |...|" command or the page's markup gets no card.
bool SafeCardName(const std::string& name) {
  // Read as unsigned, since where char is signed the bytes of UTF-8 letters would be negative,
  // fall below 0x20 and cost the project its card.
  for (unsigned char c : name)
    if (c == '|' || c < 0x20 || c == 0x7f) return false;
  return true;
}

// Percent-encodes all but unreserved characters and "/".
std::string UrlPath(std::string_view path) {
  std::string out;
  // Unsigned because std::isalnum must not be given a negative value. "a b" becomes "a%20b", and a
  // "?" or "#" in a name is encoded so it cannot end the path early.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the "&" of a reference just written is not escaped a second time.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ProjectListText(const JProjectList& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& p = list[i];
    // Records are separated by one blank, none before the first; the doubled braces in the format
    // are fmt's way of writing a literal brace.
    if (i) out += " ";
    out += fmt::format(
        "{{Id:{} Name:{} Description:{} Workspace:{} Active:{} SnapshotFile:{} FilePath:{} "
        "ShareURL:{} IsShared:{} HasSnapshot:{} IsPublished:{} PublishedId:{} OriginalName:{} "
        "OriginalUser:{} OriginalUserName:{} UserId:{} UserName:{} AgeStr:{} Fork:{} "
        "Signature:{}}}",
        p.Id, p.Name, p.Description, p.Workspace, p.Active, p.SnapshotFile, p.FilePath, p.ShareURL,
        p.IsShared, p.HasSnapshot, p.IsPublished, p.PublishedId, p.OriginalName, p.OriginalUser,
        p.OriginalUserName, p.UserId, p.UserName, p.AgeStr, p.Fork, p.Signature);
  }
  return out + "]";
}

CardSources FileSystemCardSources() {
  CardSources s;
  s.Read = [](const std::string& folder, const std::string& name) -> Result<std::string> {
    auto record = files::ReadBytesViaProvider(folder, name);
    if (!record) return std::unexpected(record.error());
    return record->Content;
  };
  s.List = [](const std::string& folder,
              const std::string& pattern) -> Result<std::vector<CardSources::Entry>> {
    const files::Listing listing = files::ReadDirViaProvider(folder, pattern);
    if (!listing.Err) return std::unexpected(listing.Err.error());
    std::vector<CardSources::Entry> out;
    // Folders go before files. GetProjectsIn numbers entries by their place in this list, so the
    // order here decides the card ids.
    for (const auto& d : listing.Folders) out.push_back({d.Name, true});
    for (const auto& f : listing.Files) out.push_back({f.NameExt(), false});
    return out;
  };
  s.UserName = [] {
    auto users = files::USERS();
    // Both a missing user manager and a missing active user end as an empty name, which
    // GetProjectsIn turns into "guest".
    auto user = users ? users->ActiveUser() : nullptr;
    return user ? user->Name : std::string();
  };
  return s;
}

std::string GetGQPDescription(const CardSources& sources, const std::string& folder) {
  // The Logo file is named after the folder: "/work/demo.gqp" leads to "demo.lgo" inside that
  // folder.
  const auto slash = folder.rfind('/');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  const std::string logoFile = ReplaceAll(last, ".gqp", ".lgo");
  auto text = sources.Read ? sources.Read(folder, logoFile) : Fail("no reader");
  // A file that cannot be read is no error to the caller; the card is still made, with the
  // stand-by text.
  if (!text) return "No description";
  const std::string firstLine = Split(*text, "\r\n").front();
  const auto pieces = Split(firstLine, "|");
  if (pieces.size() < 2) return "No description";
  // The text between the first and second bar: "; |A maze|" gives "A maze".
  return pieces[1];
}

Result<JProjectList> GetProjectsIn(const CardSources& sources, const std::string& folder) {
  std::string user = sources.UserName ? sources.UserName() : std::string();
  if (user.empty()) user = "guest";
  auto entries = sources.List(folder, "*.gqp");
  if (!entries) return std::unexpected(entries.error());
  JProjectList list;
  int64_t id = 0;
  for (const auto& e : *entries) {
    // Counted before the entry is checked, so ids are places in the listing and may have gaps: a
    // plain file followed by a project folder gives that project id 2.
    ++id;
    if (!e.Folder || !e.Name.ends_with(".gqp") || !SafeCardName(e.Name)) continue;
    JProject p;
    p.Id = id;
    p.Name = e.Name;
    // For the root folder the join gives "//demo.gqp", which this reduces to "/demo.gqp".
    p.FilePath = ReplaceAll(folder + "/" + e.Name, "//", "/");
    p.Description = GetGQPDescription(sources, p.FilePath);
    p.Active = true;
    p.SnapshotFile = ReplaceAll(p.FilePath + "/snapshots/snapshot.png", "//", "/");
    // Set without looking for the picture, so the page requests a thumbnail for each of these
    // cards.
    p.HasSnapshot = true;
    p.UserName = user;
    list.push_back(std::move(p));
  }
  return list;
}

Result<JProjectList> GetLogoUserProjects(const CardSources& s) { return GetProjectsIn(s, "/"); }
Result<JProjectList> GetLogoExampleProjects(const CardSources& s) {
  return GetProjectsIn(s, "/boot/examples");
}
Result<JProjectList> GetLogoTemplateProjects(const CardSources& s) {
  return GetProjectsIn(s, "/boot/environments");
}

std::string RenderCardPage(const JProjectResponse& response, const std::string& serverAddress,
                           std::string_view token) {
  // Kept apart from the path: UrlPath would turn its "?" and "=" into "%3F" and "%3D", and the
  // token would no longer be a query.
  const std::string query = token.empty() ? std::string() : "?token=" + std::string(token);
  std::string out = "<table class=\"project-cards\"><tr><td><div class=\"card-grid\">\n";
  for (const auto& p : response.Projects) {
    // The command goes into a script text inside an attribute: quoted as a JSON text (which
    // a script reads as the same string), then escaped for the attribute.
    const std::string call =
        HtmlEscape("closeCardDialog(); sendLogoCommand(" +
                   types::JsonQuote("load |" + p.FilePath + "|") + ", true); return false;");
    out += "<div class=\"card\">\n";
    out += "<h4>" + HtmlEscape(p.Name) + "</h4>\n";
    // The thumbnail and the Load button share one command text. Its closing "return false" keeps
    // the browser from following the "#" link.
    out += "<a href=\"#\" class=\"thumb\" onclick=\"" + call + "\">";
    if (p.HasSnapshot) {
      out += "<img height=\"64\" src=\"" +
             HtmlEscape("http://" + serverAddress + "/fs" + UrlPath(p.SnapshotFile) + query) +
             "\" alt=\"" + HtmlEscape(p.Name) + "\">";
    } else {
      out += "No snapshot";
    }
    out += "</a>\n";
    out += "<p>" +
           (p.Description.empty() ? std::string("No description available.")
                                  : HtmlEscape(p.Description)) +
           "</p>\n";
    out += "<a href=\"#\" class=\"button tiny round\" onclick=\"" + call + "\">Load</a>\n";
    out += "</div>\n";
  }
  out += "</div></td></tr></table>\n";
  return out;
}

}  // namespace gq::webworker
