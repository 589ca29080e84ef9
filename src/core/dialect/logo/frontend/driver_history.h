#pragma once
// The driver's line editor and command history are the interpreter's console: these are the
// driver's operations on it, each a call into the console of the driver's interpreter (which
// guards its history with its own lock, shared with the delayed save). Without an interpreter
// they do nothing and answer empty. AddToHistory keeps the per-turtle statement history.

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::types {
class TokenList;
}  // namespace gq::types

namespace gq::logo {

class LogoDriver;

void AddToCmdHistory(LogoDriver& d, const std::string& line);
Status SaveCmdHistory(LogoDriver& d, const std::string& path);
Status LoadCmdHistory(LogoDriver& d, const std::string& path);
void ClearCmdHistory(LogoDriver& d);
std::string BackCmdHistory(LogoDriver& d, const std::string& line);
std::string ForwardCmdHistory(LogoDriver& d, const std::string& line);
std::string LastCmdHistory(LogoDriver& d);
std::string CmdHistoryLatestItem(LogoDriver& d, int64_t n);
std::vector<std::string> CmdHistoryLastN(LogoDriver& d, int64_t n);
int64_t CmdHistoryCount(LogoDriver& d);
// The statement as source text, appended to the current turtle's statement history (the newest
// 1,000 are kept); an unknown turtle changes nothing.
void AddToHistory(LogoDriver& d, const types::TokenList& statement);

}  // namespace gq::logo
