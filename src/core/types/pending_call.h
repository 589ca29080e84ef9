#pragma once
// The primitive call the calling thread is running, as the executor leaves it for the turtle it
// runs on. Setting and clearing cost a few stores; the context list that commands carry is built
// only when a command is recorded, once per call.

#include <memory>
#include <string>
#include <string_view>

namespace gq::types {

class TokenList;

// The call of the primitive `name` on the turtle with these inputs; the inputs must live until
// the call is cleared.
void SetThreadPendingCall(std::string_view turtle, std::string_view name, const TokenList* inputs);
void ClearThreadPendingCall();
// The pending call's context list (an IDENTIFIER token of the name, then copies of the inputs)
// when this thread runs one on the named turtle; none otherwise.
std::shared_ptr<TokenList> ThreadPendingContext(const std::string& turtle);

}  // namespace gq::types
