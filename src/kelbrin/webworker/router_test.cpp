/*
 * Drives the router and the card pages with in-memory sources, so no test needs a socket or files
 * on disk. The routing tests share a fixture that logs the paths its sources are asked for, which
 * lets them check that a refused request stopped before reading as well as what it answered. The
 * card tests first turn a made-up folder listing into projects, then render hand-filled projects
 * into a page. The last one takes the link's script back out of the page and decodes it, so
 * escaping is judged by what the browser would run.
 */
#include "kelbrin/webworker/router.h"

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "kelbrin/webworker/cards.h"

namespace gq::webworker {
namespace {

// A router over a few editor files and virtual files.
class RouterTest : public ::testing::Test {
 protected:
  // Port 4242 must match the Host that Get sends. With TLS left off, only http origins can pass,
  // and with no token the /browse, /screen, /fs and /ws routes answer without a key.
  RouterTest() : router_(Sources(), 4242) {}

  // The callbacks capture this and run when a request is served, so a test may change screen_
  // after the router is built and the next request sees it.
  RouteSources Sources() {
    RouteSources s;
    s.EditorFile = [this](const std::string& path) -> Result<std::string> {
      // Logged before the lookup, so a request for a missing file counts as a read too.
      editorReads_.push_back(path);
      static const std::map<std::string, std::string> files = {{"/index.html", "top"},
                                                               {"/weblogo/index.html", "editor"},
                                                               {"/weblogo/lib/main.js", "js"},
                                                               {"/weblogo/pic.PNG", "png"},
                                                               {"/weblogo/a.ogg", "ogg"}};
      auto it = files.find(path);
      if (it == files.end()) return Fail("missing");
      return it->second;
    };
    // Succeeds for any path, so a 404 under /fs can only be the router's own refusal and not a
    // missing file.
    s.VirtualFile = [this](const std::string& path) -> Result<std::string> {
      virtualReads_.push_back(path);
      return "v:" + path;
    };
    s.CardPage = [](const std::string& list) { return "cards:" + list; };
    s.Screen = [this] { return screen_; };
    return s;
  }
  HttpAnswer Get(const std::string& target, const std::string& method = "GET") {
    HttpRequest r;
    r.Method = method;
    r.Target = target;
    // Without an accepted Host the answer is 403 whatever the target, which would hide the status
    // a test is after.
    r.Host = "localhost:4242";
    return router_.Serve(r);
  }

  std::vector<std::string> editorReads_, virtualReads_;
  std::string screen_;
  Router router_;
};

TEST_F(RouterTest, RoutesAndContentTypes) {
  struct Case {
    const char* target;
    int status;
    const char* type;
    const char* body;
  };
  // The query plays no part in choosing the file, the extension matches in any letter case (.PNG),
  // and .ogg gets the text/html type. /screen is 404 here because screen_ is still empty.
  const Case cases[] = {
      {"/", 200, "text/html", "top"},
      {"/weblogo", 200, "text/html", "editor"},
      {"/weblogo/", 200, "text/html", "editor"},
      {"/weblogo/?x=1", 200, "text/html", "editor"},
      {"/weblogo/lib/main.js", 200, "application/javascript", "js"},
      {"/weblogo/pic.PNG", 200, "image/png", "png"},
      {"/weblogo/a.ogg", 200, "text/html", "ogg"},
      {"/weblogo/missing.css", 404, "", ""},
      {"/browse/user", 200, "text/html", "cards:user"},
      {"/browse/examples", 200, "text/html", "cards:examples"},
      {"/browse/templates", 200, "text/html", "cards:templates"},
      {"/screen", 404, "", ""},
  };
  for (const auto& c : cases) {
    auto a = Get(c.target);
    EXPECT_EQ(a.Status, c.status) << c.target;
    EXPECT_EQ(a.ContentType, c.type) << c.target;
    EXPECT_EQ(a.Body, c.body) << c.target;
  }
  screen_ = "PNG";
  auto a = Get("/screen?123");
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.ContentType, "image/png");
  EXPECT_EQ(a.Body, "PNG");
}

TEST_F(RouterTest, MethodsAndRedirects) {
  EXPECT_EQ(Get("/screen", "POST").Status, 405);
  EXPECT_EQ(Get("/weblogo/index.html", "PUT").Status, 405);
  EXPECT_EQ(Get("/ws").Status, 400);  // no handshake
  // The method is judged before the missing handshake: a POST gets 405 where the GET above gets
  // 400.
  EXPECT_EQ(Get("/ws", "POST").Status, 405);
  struct Case {
    const char* target;
    const char* location;
  };
  // A target that differs from its cleaned form is redirected rather than served. "/a//b/" loses
  // the doubled slash but keeps the final one, and "/fs/../etc/passwd" leaves /fs in the redirect
  // itself, before any file is looked up.
  const Case cases[] = {{"/weblogo/../x", "/x"},
                        {"//weblogo", "/weblogo"},
                        {"/weblogo/./a.js", "/weblogo/a.js"},
                        {"/a//b/", "/a/b/"},
                        {"/fs/../etc/passwd", "/etc/passwd"}};
  for (const auto& c : cases) {
    auto a = Get(c.target);
    EXPECT_EQ(a.Status, 301) << c.target;
    EXPECT_EQ(a.Location, c.location) << c.target;
  }
  // Wrong methods and redirects must be settled before a source is asked, even for
  // /weblogo/index.html, which exists.
  EXPECT_TRUE(editorReads_.empty());
  EXPECT_TRUE(virtualReads_.empty());
}

TEST_F(RouterTest, VirtualFilesStayInsideGyrodecks) {
  struct Case {
    const char* target;
    const char* read;  // empty for 404
  };
  // The part after /fs is decoded and lower-cased before it is read, so T.GQP is read as t.gqp and
  // %20 as a space. The folder itself, a bare ".gqp" and a gyrodeck directly under /boot are
  // refused. Encoded dots and slashes escape the redirect, so they have to be caught after
  // decoding; a NUL (%00), a backslash (%5c) and the malformed %zz are refused as well.
  const Case cases[] = {
      {"/fs/boot/examples/x.gqp/snapshots/snapshot.png",
       "/boot/examples/x.gqp/snapshots/snapshot.png"},
      {"/fs/boot/environments/T.GQP/a.lgo", "/boot/environments/t.gqp/a.lgo"},
      {"/fs/mine.gqp/snapshots/snapshot.png", "/mine.gqp/snapshots/snapshot.png"},
      {"/fs/fs/etc/hostname", ""},
      {"/fs/settings/x", ""},
      {"/fs/notes.txt", ""},
      {"/fs/mine.gqp", ""},
      {"/fs/.gqp/x", ""},
      {"/fs/boot/x.gqp/a", ""},
      {"/fs/mine.gqp/%2e%2e/%2e%2e/fs/etc/hostname", ""},
      {"/fs/mine.gqp%2f..%2f..%2ffs/etc/hostname", ""},
      {"/fs/mine.gqp/a%00b", ""},
      {"/fs/mine.gqp/a%5cb", ""},
      {"/fs/mine.gqp/a%zz", ""},
      {"/fs/mine.gqp/a%20b.png", "/mine.gqp/a b.png"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so the comparison below sees the reads of this target alone.
    virtualReads_.clear();
    auto a = Get(c.target);
    if (*c.read) {
      EXPECT_EQ(a.Status, 200) << c.target;
      EXPECT_EQ(virtualReads_, std::vector<std::string>{c.read}) << c.target;
    } else {
      EXPECT_EQ(a.Status, 404) << c.target;
      EXPECT_EQ(a.Body, "") << c.target;
      EXPECT_TRUE(virtualReads_.empty()) << c.target;
    }
  }
}

TEST_F(RouterTest, HostAndOriginChecks) {
  for (const char* host : {"localhost:4242", "127.0.0.1:4242", "[::1]:4242", "LOCALHOST:4242"}) {
    HttpRequest r{"GET", "/", host, std::nullopt, false};
    EXPECT_EQ(router_.Serve(r).Status, 200) << host;
  }
  for (const char* host : {"evil.example:4242", "localhost:80", "localhost", "127.0.0.1:42420"}) {
    HttpRequest r{"GET", "/", host, std::nullopt, false};
    auto a = router_.Serve(r);
    EXPECT_EQ(a.Status, 403) << host;
    EXPECT_EQ(a.Body, "");
  }
  HttpRequest none{"GET", "/", std::nullopt, std::nullopt, false};
  EXPECT_EQ(router_.Serve(none).Status, 403);

  struct Case {
    std::optional<std::string> origin;
    int status;
  };
  // A missing Origin is accepted, but the text "null", which browsers send for opaque origins, is
  // not. The https origin fails on its scheme alone, as this router was built without TLS.
  const Case cases[] = {{std::nullopt, 101},
                        {"http://localhost:4242", 101},
                        {"http://127.0.0.1:4242", 101},
                        {"http://[::1]:4242", 101},
                        {"https://localhost:4242", 403},
                        {"http://localhost:5000", 403},
                        {"http://evil.example", 403},
                        {"null", 403}};
  for (const auto& c : cases) {
    // Host and handshake are valid in each case, so the Origin alone decides between 101 and 403.
    HttpRequest r{"GET", "/ws", "localhost:4242", c.origin, true};
    auto a = router_.Serve(r);
    EXPECT_EQ(a.Status, c.status) << c.origin.value_or("none");
    EXPECT_EQ(a.UpgradeToWebSocket, c.status == 101);
  }
}

// Cards over an in-memory folder tree.
struct CardFixture {
  std::map<std::string, std::vector<CardSources::Entry>> folders;
  std::map<std::string, std::string> files;  // "folder|name" to text
  // The callbacks point into this fixture, so it must outlive the sources; folders added later
  // show up in the next listing.
  CardSources Sources() {
    CardSources s;
    s.Read = [this](const std::string& f, const std::string& n) -> Result<std::string> {
      auto it = files.find(f + "|" + n);
      if (it == files.end()) return Fail("missing");
      return it->second;
    };
    s.List = [this](const std::string& f,
                    const std::string&) -> Result<std::vector<CardSources::Entry>> {
      auto it = folders.find(f);
      // An unknown folder is an error and not an empty list, which the template check at the end
      // of the next test relies on.
      if (it == folders.end()) return Fail("cannot list");
      return it->second;
    };
    s.UserName = [] { return std::string(); };
    return s;
  }
};

TEST(Cards, ListsKeepPositionsAndReadDescriptions) {
  CardFixture fx;
  // Ids are positions in this listing counted from 1, and skipped entries still use up theirs. The
  // plain file takes 2, "notes" 4 and the names with a bar or control character 6 and 7, so d.gqp
  // gets 8.
  fx.folders["/boot/examples"] = {
      {"a.gqp", true}, {"loose.gqp", false},   {"b.gqp", true},       {"notes", true},
      {"c.gqp", true}, {"bad|name.gqp", true}, {"ctl\x01.gqp", true}, {"d.gqp", true}};
  // The description is the text between the bars after SETABOUT, in the .lgo file named like its
  // folder. Both CRLF and LF endings occur, and the later "|x|" in c.lgo must not stretch the
  // match. b.gqp has no SETABOUT and d.gqp no file at all; both fall back to the same text.
  fx.files["/boot/examples/a.gqp|a.lgo"] = "SETABOUT |A walk|\r\nto walk\r\nend\r\n";
  fx.files["/boot/examples/b.gqp|b.lgo"] = "to b\r\nend\r\n";
  fx.files["/boot/examples/c.gqp|c.lgo"] = "SETABOUT |C|\nto c\nend |x|\n";
  auto list = GetLogoExampleProjects(fx.Sources());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u);
  struct Want {
    int64_t id;
    const char* name;
    const char* description;
  };
  const Want want[] = {{1, "a.gqp", "A walk"},
                       {3, "b.gqp", "No description"},
                       {5, "c.gqp", "C"},
                       {8, "d.gqp", "No description"}};
  for (size_t i = 0; i < 4; ++i) {
    const auto& p = (*list)[i];
    EXPECT_EQ(p.Id, want[i].id);
    EXPECT_EQ(p.Name, want[i].name);
    EXPECT_EQ(p.Description, want[i].description);
    EXPECT_EQ(p.FilePath, std::string("/boot/examples/") + want[i].name);
    EXPECT_EQ(p.SnapshotFile, p.FilePath + "/snapshots/snapshot.png");
    EXPECT_TRUE(p.HasSnapshot);
    EXPECT_TRUE(p.Active);
    EXPECT_EQ(p.UserName, "guest");
  }
  // The user's folder is "/": no doubled slash.
  fx.folders["/"] = {{"mine.gqp", true}};
  auto mine = GetLogoUserProjects(fx.Sources());
  ASSERT_TRUE(mine);
  EXPECT_EQ((*mine)[0].FilePath, "/mine.gqp");
  EXPECT_FALSE(GetLogoTemplateProjects(fx.Sources()));
}

TEST(Cards, PageEscapesEveryValueForWhereItStands) {
  JProjectResponse r;
  JProject p;
  p.Name = "<b>x\".gqp";
  p.Description = "a & <i>b</i>";
  // Put raw into the page, the quote would end an attribute, and the apostrophe and parenthesis
  // could end a script call.
  p.FilePath = "/x\"');alert(1)//.gqp";
  p.SnapshotFile = p.FilePath + "/snapshots/snapshot.png";
  p.HasSnapshot = true;
  r.Projects.push_back(p);
  // Description and snapshot are left unset to bring out the page's placeholders.
  JProject q;
  q.Name = "q.gqp";
  q.FilePath = "/q.gqp";
  r.Projects.push_back(q);
  const std::string page = RenderCardPage(r, "127.0.0.1:5555");
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;x&#34;.gqp"), std::string::npos);
  EXPECT_NE(page.find("a &amp; &lt;i&gt;b&lt;/i&gt;"), std::string::npos);
  EXPECT_EQ(page.find("');alert"), std::string::npos);
  // Inside the URL the special characters are percent-encoded while the slashes stay, so the path
  // still has its segments.
  EXPECT_NE(page.find("src=\"http://127.0.0.1:5555/fs/x%22%27%29%3Balert%281%29//.gqp/"),
            std::string::npos);
  EXPECT_NE(page.find("No snapshot"), std::string::npos);
  EXPECT_NE(page.find("No description available."), std::string::npos);
  EXPECT_NE(page.find("sendLogoCommand(&#34;load |/q.gqp|&#34;, true)"), std::string::npos) << page;
}

// The command a card's link runs, read back as the browser would: the attribute's character
// references undone, then the script's string literal read.
TEST(Cards, TheLinkRunsTheLoadOfExactlyItsFolder) {
  // Each path strains another layer: quotes and backslashes the string literal, tags and "&amp;"
  // the HTML, U+2028 and U+2029 the script's line ends, and the last one plain multi-byte UTF-8.
  const std::string paths[] = {
      "/x\"');alert(1)//.gqp",
      "/back\\slash\\\".gqp",
      "/</script><b>&amp;.gqp",
      "/line\xe2\x80\xa8sep\xe2\x80\xa9.gqp",
      "/caf\xc3\xa9 \xf0\x9f\x90\xa2.gqp",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    JProjectResponse r;
    JProject p;
    p.Name = "p.gqp";
    p.FilePath = path;
    r.Projects.push_back(p);
    const std::string page = RenderCardPage(r, "127.0.0.1:5555");
    const std::string open = "onclick=\"";
    const size_t from = page.find(open);
    ASSERT_NE(from, std::string::npos) << page;
    // The first raw quote ends the attribute, as in a browser; one left unescaped in the path
    // would cut the script short and fail the tail check.
    const size_t to = page.find('"', from + open.size());
    ASSERT_NE(to, std::string::npos);
    std::string script = page.substr(from + open.size(), to - from - open.size());
    // The ampersand comes last: undone first, "&amp;lt;" would become "&lt;" and then wrongly "<".
    for (const auto& [ref, c] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&#34;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
      for (size_t at; (at = script.find(ref)) != std::string::npos;)
        script.replace(at, ref.size(), c);
    }
    const std::string head = "closeCardDialog(); sendLogoCommand(";
    const std::string tail = ", true); return false;";
    ASSERT_TRUE(script.starts_with(head)) << script;
    ASSERT_TRUE(script.ends_with(tail)) << script;
    const std::string literal =
        script.substr(head.size(), script.size() - head.size() - tail.size());
    // The literal, quotes included, is read as JSON, and the whole command must come back byte for
    // byte.
    EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), "load |" + path + "|");
    // No character that ends a line in a script stays raw inside the literal.
    EXPECT_EQ(literal.find("\xe2\x80\xa8"), std::string::npos);
  }
}

}  // namespace
}  // namespace gq::webworker
