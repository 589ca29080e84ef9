/*
 * Pins the generated protobuf schemas of the chat, forum and remote APIs, so that a changed field
 * name, number, type or repetition fails a test. The first test renders the descriptors as text
 * and compares them with literal lists; the second encodes and decodes small messages and compares
 * exact bytes. Nothing is read from .proto files at run time: the generated code of all three
 * schemas must be linked in, as the descriptors come from the generated pool.
 */
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include "server/chatapi/chatApi.pb.h"
#include "server/forumapi/forumApi.pb.h"
#include "server/remoteapi/remoteApi.pb.h"

namespace gq::api {
namespace {

namespace pb = google::protobuf;

// A failed serialization is recorded but does not stop the caller, which goes on to compare what
// was written. The messages compared this way set at most one field, so the order of fields cannot
// affect the bytes.
std::string Bytes(const pb::Message& m) {
  std::string out;
  EXPECT_TRUE(m.SerializeToString(&out));
  return out;
}

// "Message.field=number type[*]" for every field of every message of a schema file, in order.
std::vector<std::string> Shape(const std::string& file) {
  // The pool knows a file by the name it had when protoc ran, so the bare "chatApi.proto" is found
  // only if it was compiled under that name, without a directory.
  const pb::FileDescriptor* fd = pb::DescriptorPool::generated_pool()->FindFileByName(file);
  EXPECT_NE(fd, nullptr) << file;
  std::vector<std::string> out;
  // EXPECT_NE does not leave the function, so this return keeps the loop from using a null
  // descriptor. The caller then sees an empty list, which differs from the expected one.
  if (!fd) return out;
  // Walks top-level messages only; nested messages, enums and services would not show up in the
  // result.
  for (int i = 0; i < fd->message_type_count(); ++i) {
    const pb::Descriptor* d = fd->message_type(i);
    EXPECT_EQ(d->index(), i);
    // A message without fields would otherwise leave no trace, so it adds its name and a dot, as
    // in "FetchChatsRequest.".
    if (d->field_count() == 0) out.push_back(d->name() + ".");
    // Fields come in the order of their declaration, not of their numbers, so moving a declaration
    // changes the result too.
    for (int j = 0; j < d->field_count(); ++j) {
      const pb::FieldDescriptor* f = d->field(j);
      // For a message field type_name() is just "message", so the short name of the target type is
      // taken instead. It carries no package: the chat and forum MessageDetails look alike here.
      const std::string type = f->type() == pb::FieldDescriptor::TYPE_MESSAGE
                                   ? f->message_type()->name()
                                   : f->type_name();
      // In proto3 repeated numbers are packed by default, while strings and messages cannot be. So
      // message_ids ends in "int32* packed" and active_users in "string*".
      out.push_back(d->name() + "." + f->name() + "=" + std::to_string(f->number()) + " " + type +
                    (f->is_repeated() ? "*" : "") + (f->is_packed() ? " packed" : ""));
    }
  }
  return out;
}

// The vectors are compared in order, so a new field needs its line at the place of its
// declaration. The number and type decide the binary form; a rename leaves those bytes alone but
// changes the text and generated accessors.
TEST(MessageSchemas, EveryFieldHasItsNumberTypeAndLabel) {
  // LeaveChatResponse.chat_id has number 2 although LeaveChatRequest.chat_id has 1, and notJoined
  // and isAction are camel case among names with underscores. The lists hold such irregular points
  // exactly as the schema has them.
  const std::vector<std::string> chat = {
      "MessageDetails.chat_id=1 int32",
      "MessageDetails.message_id=2 int32",
      "MessageDetails.message=3 string",
      "MessageDetails.creator=4 string",
      "MessageDetails.created=5 int64",
      "MessageDetails.is_action=6 bool",
      "FetchMessagesRequest.chat_id=1 int32",
      "FetchMessagesRequest.count=2 int32",
      "FetchMessagesResponse.chat_id=1 int32",
      "FetchMessagesResponse.messages=2 MessageDetails*",
      "ChatDetails.name=1 string",
      "ChatDetails.chat_id=2 int32",
      "ChatDetails.user_is_member=3 bool",
      "ChatDetails.active_users=4 string*",
      "ChatDetails.inactive_users=5 string*",
      "ChatDetails.topic=6 string",
      "ChatDetails.remint_host=7 string",
      "ChatDetails.remint_port=8 int32",
      "FetchChatsRequest.",
      "FetchChatsResponse.joined=1 ChatDetails*",
      "FetchChatsResponse.notJoined=2 ChatDetails*",
      "PostChatMessageRequest.chat_id=1 int32",
      "PostChatMessageRequest.message=2 string",
      "PostChatMessageRequest.isAction=3 bool",
      "PostChatMessageResponse.message=1 MessageDetails",
      "JoinChatRequest.chat_id=1 int32",
      "JoinChatResponse.chat_id=1 int32",
      "JoinChatResponse.backlog=2 MessageDetails*",
      "JoinChatResponse.details=3 ChatDetails",
      "LeaveChatRequest.chat_id=1 int32",
      "LeaveChatResponse.chat_id=2 int32",
      "BroadcastChatMessage.chat_id=1 int32",
      "BroadcastChatMessage.message=2 MessageDetails",
      "BroadcastChatJoin.chat_id=1 int32",
      "BroadcastChatJoin.username=2 string",
      "BroadcastChatLeave.chat_id=1 int32",
      "BroadcastChatLeave.username=2 string",
      "BroadcastChatDetails.chat_id=1 int32",
      "BroadcastChatDetails.details=2 ChatDetails",
      "BroadcastChatDetails.user=3 string",
      "UpdateTopicRequest.chat_id=1 int32",
      "UpdateTopicRequest.topic=2 string",
      "UpdateTopicResponse.chat_id=1 int32",
      "UpdateTopicResponse.details=2 ChatDetails",
  };
  // This MessageDetails shares its short name with the chat one but not its layout: created is 4
  // here and 5 there, so bytes of one do not decode properly as the other.
  const std::vector<std::string> forum = {
      "MarkMessageReadRequest.forum_id=1 int32",
      "MarkMessageReadRequest.message_id=2 int32",
      "MarkMessageReadResponse.forum_id=1 int32",
      "MarkMessageReadResponse.message_id=2 int32",
      "MessageAttachment.file_id=1 int32",
      "MessageAttachment.label=2 string",
      "MessageDetails.forum_id=1 int32",
      "MessageDetails.message_id=2 int32",
      "MessageDetails.creator=3 string",
      "MessageDetails.created=4 int64",
      "MessageDetails.body=5 string",
      "MessageDetails.attachments=6 MessageAttachment*",
      "MessageDetails.subject=7 string",
      "MessageDetails.parent_id=8 int32",
      "ForumUserPermissions.forum_id=1 int32",
      "ForumUserPermissions.can_admin=2 bool",
      "ForumUserPermissions.can_create=3 bool",
      "ForumUserPermissions.can_reply=4 bool",
      "ForumUserPermissions.can_view=5 bool",
      "ForumDetails.forum_id=1 int32",
      "ForumDetails.name=2 string",
      "ForumDetails.description=3 string",
      "ForumDetails.permissions=4 ForumUserPermissions",
      "FetchMessageRequest.forum_id=1 int32",
      "FetchMessageRequest.message_id=2 int32",
      "FetchMessageResponse.message=1 MessageDetails",
      "MarkMessageRequest.forum_id=1 int32",
      "MarkMessageRequest.message_id=2 int32",
      "MarkMessageResponse.message=1 MessageDetails",
      "PostMessageRequest.forum_id=1 int32",
      "PostMessageRequest.body=2 string",
      "PostMessageRequest.subject=3 string",
      "PostMessageRequest.parent_id=4 int32",
      "PostMessageResponse.message=1 MessageDetails",
      "FetchMessagesRequest.forum_id=1 int32",
      "FetchMessagesRequest.parent_id=2 int32",
      "FetchMessagesResponse.forum_id=1 int32",
      "FetchMessagesResponse.messages=2 MessageDetails*",
      "FetchForumsResponse.forums=1 ForumDetails*",
      "FetchUnreadMessagesRequest.forum_id=1 int32",
      "FetchUnreadMessagesResponse.forum_id=1 int32",
      "FetchUnreadMessagesResponse.message_ids=2 int32* packed",
      "SearchForumRequest.forum_id=1 int32",
      "SearchForumRequest.search_term=2 string",
      "SearchForumResponse.forum_id=1 int32",
      "SearchForumResponse.messages=2 MessageDetails*",
      "ForumsWithNewActivityRequest.",
      "ForumsWithNewActivityResponse.forumIds=1 int32* packed",
  };
  // RemoteStatusRequest starts at number 3, and RemoteStatusResponse.port is a string while
  // SlotStatus.port is an int32.
  const std::vector<std::string> remote = {
      "SlotStatus.slotid=1 int32",
      "SlotStatus.host=2 string",
      "SlotStatus.port=3 int32",
      "SlotStatus.profile=4 string",
      "SlotStatus.state=5 string",
      "SlotStatus.resources=6 string*",
      "SlotStatus.workingDirectory=7 string",
      "SlotStatus.activeUsers=8 string*",
      "RemoteStatusRequest.status=3 SlotStatus",
      "RemoteStatusResponse.host=1 string",
      "RemoteStatusResponse.port=2 string",
      "RemoteStatusResponse.action=3 string",
      "RemoteListRequest.",
      "RemoteListResponse.slots=1 SlotStatus*",
  };
  EXPECT_EQ(Shape("chatApi.proto"), chat);
  EXPECT_EQ(Shape("forumApi.proto"), forum);
  EXPECT_EQ(Shape("remoteApi.proto"), remote);

  // 18 + 21 + 5 messages under their packages' full names.
  const auto* pool = pb::DescriptorPool::generated_pool();
  EXPECT_EQ(pool->FindFileByName("chatApi.proto")->message_type_count(), 18);
  EXPECT_EQ(pool->FindFileByName("forumApi.proto")->message_type_count(), 21);
  EXPECT_EQ(pool->FindFileByName("remoteApi.proto")->message_type_count(), 5);
  // Looking up full names checks the packages, which the short names in the lists above leave out.
  for (const char* name : {"chatapi.MessageDetails", "forumapi.MessageDetails",
                           "remoteapi.SlotStatus", "forumapi.FetchMessagesRequest"}) {
    EXPECT_NE(pool->FindMessageTypeByName(name), nullptr) << name;
  }
  // protoc makes the JSON name by dropping each underscore and raising the letter after it:
  // chat_id becomes chatId, while notJoined has no underscore and stays as it is.
  EXPECT_EQ(pool->FindFieldByName("chatapi.FetchChatsResponse.notJoined")->json_name(),
            "notJoined");
  EXPECT_EQ(pool->FindFieldByName("chatapi.MessageDetails.chat_id")->json_name(), "chatId");
}

// A field's tag is its number times 8 plus the wire type, 0 for a varint and 2 for
// length-delimited data; the byte strings below follow from that.
TEST(MessageSchemas, WireFormsOfTheIrregularPoints) {
  EXPECT_EQ(Bytes(chatapi::FetchChatsRequest()), "");
  EXPECT_EQ(Bytes(forumapi::ForumsWithNewActivityRequest()), "");
  EXPECT_EQ(Bytes(remoteapi::RemoteListRequest()), "");
  chatapi::JoinChatRequest join;
  // A plain proto3 number equal to its default is not written, so a receiver cannot tell a chat_id
  // of 0 from one that was never set.
  join.set_chat_id(0);
  EXPECT_EQ(Bytes(join), "");

  chatapi::LeaveChatResponse leave;
  leave.set_chat_id(7);
  // Number 2 as a varint gives the tag 2*8+0 = 0x10, followed by the value 7.
  EXPECT_EQ(Bytes(leave), std::string("\x10\x07", 2));
  chatapi::LeaveChatResponse wrongField;
  // 0x08 is the tag of number 1, which this message does not define. Parsing still succeeds, and
  // chat_id keeps its default.
  ASSERT_TRUE(wrongField.ParseFromString(std::string("\x08\x07", 2)));
  EXPECT_EQ(wrongField.chat_id(), 0);

  remoteapi::RemoteStatusRequest status;
  status.mutable_status()->set_slotid(1);
  // The tag is 3*8+2 = 0x1a, then the length 2, then the nested slotid as 0x08 0x01.
  EXPECT_EQ(Bytes(status), std::string("\x1a\x02\x08\x01", 4));

  forumapi::FetchUnreadMessagesResponse unread;
  for (int id : {1, 2, 300}) unread.add_message_ids(id);
  // One tag, 0x12, and a length of 4 cover all three numbers. 300 is 2*128+44, so it takes two
  // bytes: 44 with the continuation bit, 0xac, then 0x02.
  EXPECT_EQ(Bytes(unread), std::string("\x12\x04\x01\x02\xac\x02", 6));
  forumapi::FetchUnreadMessagesResponse unpacked;
  // The same numbers with a 0x10 tag before each one: a parser has to accept the unpacked form for
  // a packed field as well.
  ASSERT_TRUE(unpacked.ParseFromString(std::string("\x10\x01\x10\x02\x10\xac\x02", 7)));
  ASSERT_EQ(unpacked.message_ids_size(), 3);
  EXPECT_EQ(unpacked.message_ids(2), 300);

  // Absent records read as their defaults.
  forumapi::ForumDetails forum;
  // Reading an unset submessage gives its default instance, not null, so a forum without
  // permissions reads as granting none.
  EXPECT_FALSE(forum.permissions().can_admin() || forum.permissions().can_create() ||
               forum.permissions().can_reply() || forum.permissions().can_view());
  chatapi::JoinChatResponse joined;
  EXPECT_EQ(joined.details().topic(), "");
  // The one-line text form, and unknown fields skipped.
  EXPECT_EQ(leave.ShortDebugString(), "chat_id: 7");
  // 0x78 is 15*8+0, a varint under number 15, which the request does not define; it is passed over
  // and chat_id is still read.
  chatapi::LeaveChatRequest skipped;
  ASSERT_TRUE(skipped.ParseFromString(std::string("\x08\x05\x78\x01", 4)));
  EXPECT_EQ(skipped.chat_id(), 5);
  // The length says 5 but two bytes follow, so the input is cut short and parsing fails. The
  // literal is in two pieces because a hex escape would take the letters a and b as further
  // digits.
  EXPECT_FALSE(
      chatapi::LeaveChatResponse().ParseFromString(std::string("\x12\x05"
                                                               "ab")));
}

}  // namespace
}  // namespace gq::api
