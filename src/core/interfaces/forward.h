#pragma once
// Forward declarations of the types the framework interfaces name, and the value words their
// operations use. Each type is defined in its own package; this header only names it, so that
// the interface headers stay light.

#include <any>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gq::types {
class Algorithm;
class LoopStack;
class LoopStateMap;
class NameList;
class LayerSpecMapped;
class TextBuffer;
class TokenList;
class TokenListArray;
class TokenMap;
struct BRegisters;
struct CodeRef;
struct Token;
enum class EntityState : int32_t;
enum EntitySubState : int32_t;
enum class TokenType : uint8_t;
// The variable handle and the variable-store interface of the line-numbered dialects.
class Variable;
class VarManager;
enum VariableType : int32_t;
}  // namespace gq::types

namespace gq::runestring {
struct RuneString;
}  // namespace gq::runestring

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory

// The record of a file's content and metadata, passed whole between the file system and the
// interpreter.
namespace gq::filerecord {
struct FileRecord;
}  // namespace gq::filerecord

namespace gq::network {
// The process's network API client.
class Client;
// One message of the remote link's transport.
struct WirelaceBundle;
}  // namespace gq::network

namespace gq::syncmanager {
class VariableSyncher;
}  // namespace gq::syncmanager

namespace gq::interfaces {

class Commander;
class Countable;
class Dialecter;
class DynaCoder;
class Functioner;
class Interpretable;
class Playable;
class Presentable;
class Producable;
class VM;
class CallStack;
class CommandList;
class FunctionList;
class MafMap;
class NameSpaceFunctionList;
struct CommandState;
struct Event;
struct InfernalMessage;
struct MultiArgumentFunction;
struct StackEntry;

using Bytes = std::vector<uint8_t>;
using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

using TokenPtr = std::shared_ptr<types::Token>;
using TokenListPtr = std::shared_ptr<types::TokenList>;
using AlgorithmPtr = std::shared_ptr<types::Algorithm>;
using CodeRefPtr = std::shared_ptr<types::CodeRef>;
using LayerPtr = std::shared_ptr<types::LayerSpecMapped>;
using LayerList = std::vector<LayerPtr>;
using BytesPtr = std::shared_ptr<Bytes>;
using StringList = std::vector<std::string>;

using InterpretablePtr = std::shared_ptr<Interpretable>;
using DialecterPtr = std::shared_ptr<Dialecter>;
using ProducablePtr = std::shared_ptr<Producable>;
using VMPtr = std::shared_ptr<VM>;
using CommanderPtr = std::shared_ptr<Commander>;
using FunctionerPtr = std::shared_ptr<Functioner>;
using DynaCoderPtr = std::shared_ptr<DynaCoder>;
using CountablePtr = std::shared_ptr<Countable>;
using PlayablePtr = std::shared_ptr<Playable>;
using PresentablePtr = std::shared_ptr<Presentable>;
using VarManagerPtr = std::shared_ptr<types::VarManager>;
using VariablePtr = std::shared_ptr<types::Variable>;

}  // namespace gq::interfaces
