// The chat, forum and remote-instance operations: one protocol-buffer request and its reply.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <string>
#include <vector>

#include "api/client.h"
#include "server/chatapi/chatApi.pb.h"
#include "server/forumapi/forumApi.pb.h"
#include "server/remoteapi/remoteApi.pb.h"

namespace gq::api {
namespace {

namespace pb = google::protobuf;

bool ValidUTF8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int n = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (int k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Every text field, nested records included, must be UTF-8: the library only logs a bad one.
Status CheckUTF8(const pb::Message& m) {
  const pb::Reflection* r = m.GetReflection();
  std::vector<const pb::FieldDescriptor*> fields;
  r->ListFields(m, &fields);
  for (const pb::FieldDescriptor* f : fields) {
    if (f->type() == pb::FieldDescriptor::TYPE_STRING) {
      if (f->is_repeated()) {
        for (int i = 0; i < r->FieldSize(m, f); ++i) {
          if (!ValidUTF8(r->GetRepeatedString(m, f, i)))
            return Fail("field " + f->full_name() + " holds invalid UTF-8");
        }
      } else if (!ValidUTF8(r->GetString(m, f))) {
        return Fail("field " + f->full_name() + " holds invalid UTF-8");
      }
    } else if (f->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
      if (f->is_repeated()) {
        for (int i = 0; i < r->FieldSize(m, f); ++i) {
          if (auto st = CheckUTF8(r->GetRepeatedMessage(m, f, i)); !st) return st;
        }
      } else if (auto st = CheckUTF8(r->GetMessage(m, f)); !st) {
        return st;
      }
    }
  }
  return {};
}

template <class Reply>
Result<Reply> Decoded(Result<std::string> payload) {
  if (!payload) return std::unexpected(payload.error());
  Reply reply;
  if (!reply.ParseFromString(*payload)) {
    return Fail("cannot decode " + reply.GetDescriptor()->full_name());
  }
  return reply;
}

constexpr bool kCaught = true;
constexpr bool kQueued = false;
constexpr std::string_view kPayloadText = "";
constexpr std::string_view kIOError = "i/o error";

}  // namespace

Result<std::string> Client::MessageExchange(const std::string& id, const pb::Message* req,
                                            const std::string& replyId, bool caught,
                                            std::string_view errText) {
  auto c = GetDT();
  if (!c) return Fail("Not connected");
  std::string encoded;
  if (req) {
    if (auto st = CheckUTF8(*req); !st) return std::unexpected(st.error());
    if (!req->SerializeToString(&encoded)) return Fail("cannot encode " + req->GetTypeName());
  }
  const std::string payload = Session() + encoded;
  if (caught) {
    std::lock_guard exchange(exchange_);
    auto reply =
        c->SendMessageAndCatchResponses(id, payload, true, replyId, "ERR", timings_.Caught);
    if (!reply) return std::unexpected(reply.error());
    return std::move(reply->Payload);
  }
  auto reply = Exchange(id, payload, true);
  if (!reply) return std::unexpected(reply.error());
  if (reply->ID == "ERR") return Fail(errText.empty() ? reply->Payload : std::string(errText));
  if (reply->ID != replyId) return Fail("Unexpected message");
  return std::move(reply->Payload);
}

Result<::chatapi::FetchMessagesResponse> Client::FetchChatMessages(int32_t chat_id, int64_t count) {
  ::chatapi::FetchMessagesRequest req;
  req.set_chat_id(chat_id);
  req.set_count(static_cast<int32_t>(static_cast<uint32_t>(count & 0xFFFFFFFF)));
  return Decoded<::chatapi::FetchMessagesResponse>(
      MessageExchange("FKM", &req, "FKM", kCaught, kPayloadText));
}

Result<::chatapi::FetchChatsResponse> Client::FetchChats() {
  return Decoded<::chatapi::FetchChatsResponse>(
      MessageExchange("FKL", nullptr, "FKL", kCaught, kPayloadText));
}

Result<::chatapi::PostChatMessageResponse> Client::PostChatMessage(int32_t chat_id,
                                                                   const std::string& body,
                                                                   bool isAction) {
  ::chatapi::PostChatMessageRequest req;
  req.set_chat_id(chat_id);
  req.set_message(body);
  req.set_isaction(isAction);
  return Decoded<::chatapi::PostChatMessageResponse>(
      MessageExchange("PKM", &req, "PKM", kCaught, kPayloadText));
}

Result<::chatapi::JoinChatResponse> Client::JoinChat(int32_t chat_id) {
  ::chatapi::JoinChatRequest req;
  req.set_chat_id(chat_id);
  return Decoded<::chatapi::JoinChatResponse>(
      MessageExchange("JKR", &req, "JKR", kCaught, kPayloadText));
}

Result<::chatapi::LeaveChatResponse> Client::LeaveChat(int32_t chat_id) {
  ::chatapi::LeaveChatRequest req;
  req.set_chat_id(chat_id);
  return Decoded<::chatapi::LeaveChatResponse>(
      MessageExchange("LKR", &req, "LKR", kCaught, kPayloadText));
}

Result<::chatapi::LeaveChatResponse> Client::AwayChat(int32_t chat_id) {
  ::chatapi::LeaveChatRequest req;
  req.set_chat_id(chat_id);
  return Decoded<::chatapi::LeaveChatResponse>(
      MessageExchange("SKA", &req, "SKA", kCaught, kPayloadText));
}

Result<::chatapi::UpdateTopicResponse> Client::ChangeChatTopic(int32_t chat_id,
                                                               const std::string& topic) {
  ::chatapi::UpdateTopicRequest req;
  req.set_chat_id(chat_id);
  req.set_topic(topic);
  return Decoded<::chatapi::UpdateTopicResponse>(
      MessageExchange("CKT", &req, "CKT", kQueued, kPayloadText));
}

Result<::forumapi::FetchMessagesResponse> Client::FetchForumMessages(int32_t forum_id,
                                                                     int32_t parent_id) {
  ::forumapi::FetchMessagesRequest req;
  req.set_forum_id(forum_id);
  req.set_parent_id(parent_id);
  return Decoded<::forumapi::FetchMessagesResponse>(
      MessageExchange("FFM", &req, "FMR", kQueued, kIOError));
}

Result<::forumapi::FetchForumsResponse> Client::FetchForums() {
  return Decoded<::forumapi::FetchForumsResponse>(
      MessageExchange("FFF", nullptr, "FFR", kQueued, kIOError));
}

Result<::forumapi::FetchUnreadMessagesResponse> Client::FetchForumUnread(int32_t forum_id) {
  ::forumapi::FetchUnreadMessagesRequest req;
  req.set_forum_id(forum_id);
  return Decoded<::forumapi::FetchUnreadMessagesResponse>(
      MessageExchange("FFU", &req, "FUR", kQueued, kIOError));
}

Result<::forumapi::PostMessageResponse> Client::PostMessage(int32_t forum_id, int32_t parent_id,
                                                            const std::string& subject,
                                                            const std::string& body) {
  ::forumapi::PostMessageRequest req;
  req.set_forum_id(forum_id);
  req.set_parent_id(parent_id);
  req.set_subject(subject);
  req.set_body(body);
  return Decoded<::forumapi::PostMessageResponse>(
      MessageExchange("FPM", &req, "FPR", kQueued, kPayloadText));
}

Result<::forumapi::FetchMessageResponse> Client::FetchMessage(int32_t forum_id,
                                                              int32_t message_id) {
  ::forumapi::FetchMessageRequest req;
  req.set_forum_id(forum_id);
  req.set_message_id(message_id);
  return Decoded<::forumapi::FetchMessageResponse>(
      MessageExchange("FMS", &req, "FSR", kQueued, kIOError));
}

Result<::forumapi::MarkMessageResponse> Client::MarkMessageRead(int32_t forum_id,
                                                                int32_t message_id) {
  ::forumapi::MarkMessageRequest req;
  req.set_forum_id(forum_id);
  req.set_message_id(message_id);
  return Decoded<::forumapi::MarkMessageResponse>(
      MessageExchange("FMR", &req, "FRR", kQueued, kIOError));
}

Result<::forumapi::SearchForumResponse> Client::SearchForumMessages(int32_t forum_id,
                                                                    const std::string& searchTerm) {
  ::forumapi::SearchForumRequest req;
  req.set_forum_id(forum_id);
  req.set_search_term(searchTerm);
  return Decoded<::forumapi::SearchForumResponse>(
      MessageExchange("FSQ", &req, "FSR", kQueued, kIOError));
}

Result<::forumapi::ForumsWithNewActivityResponse> Client::FetchForumsWithNewActivity() {
  return Decoded<::forumapi::ForumsWithNewActivityResponse>(
      MessageExchange("FNA", nullptr, "FNA", kCaught, kPayloadText));
}

Result<::remoteapi::RemoteStatusResponse> Client::ReportStatus(
    const ::remoteapi::RemoteStatusRequest& req) {
  return Decoded<::remoteapi::RemoteStatusResponse>(
      MessageExchange("RSR", &req, "RSR", kCaught, kPayloadText));
}

Result<::remoteapi::RemoteListResponse> Client::RequestRemoteList() {
  ::remoteapi::RemoteListRequest req;
  return Decoded<::remoteapi::RemoteListResponse>(
      MessageExchange("RLR", &req, "RLR", kCaught, kPayloadText));
}

}  // namespace gq::api
