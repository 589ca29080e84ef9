#pragma once
// The share upload: the scene as a "vectorjs" document with the program's source, sent to the
// sharing service, which answers with the key of the picture link.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::logo {

class LogoDriver;
struct VectorsDocument;

// What is shared; the texts the caller wants for a refusal.
struct ShareRequest {
  std::string Creator, Title, Description;
  std::vector<std::string> Sources;
  std::string ProfanityMessage;
};

// The upload address (at the upload port, 9876 unless set otherwise) and the picture link of a
// base address ("http://host", no port).
std::string ShareUploadAddress(const std::string& base, int64_t port);
std::string SharePictureLink(const std::string& base, const std::string& key);

// Refuses offensive words in the title, the description and the source lines (in that order)
// before anything is made or sent; builds the document, posts it and answers the picture link.
// Failures: the profanity message; the document's error; "share failed: " and the transport
// error when no reply came; the reply body for a status other than 200; the decoding error of a
// reply that is not a JSON object; "share failed: bad key" for a key with other than letters,
// digits, "-" and "_".
Result<std::string> UploadShare(LogoDriver& d, const ShareRequest& request);

// The workspace text that goes with a share: procedures and title, no variables, dotted
// procedures included, system turtles shown.
std::vector<std::string> ShareSources(LogoDriver& d);

// The share asked for by the browser editor: the link, or "@Share failed (profanity)" and the
// other failures of UploadShare. The test mode and the original title and creator change
// nothing that is sent.
Result<std::string> ShareVectors(LogoDriver& d, bool testMode, const std::string& username,
                                 const std::string& title, const std::string& desc,
                                 const std::string& origtitle, const std::string& origuser);

}  // namespace gq::logo
