// Fuzz target: every body parser of the messaging schema. The first byte
// picks the message; the rest is its body. What parses is written again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace {

using namespace com::lucloud::sdk;
using Make = std::unique_ptr<google::protobuf::MessageLite> (*)();

template <class T>
std::unique_ptr<google::protobuf::MessageLite> New() {
  return std::make_unique<T>();
}

// The bodies the client reads first, then the ones it builds.
const Make kMessages[] = {
    New<NotifyMsg>, New<DownStreamMessages>, New<DownStreamMessage>, New<CreateDiscussionOutput>,
    New<ChannelInfoOutput>, New<GroupHashOutput>, New<GetUserInfoOutput>, New<GetQNupTokenOutput>,
    New<GetQNdownloadUrlOutput>, New<QueryBlackListOutput>, New<QueryUnpushPeriodOutput>,
    New<SyncRequestMsg>, New<ChrmPullMsg>, New<UpStreamMessage>, New<CreateDiscussionInput>,
    New<ChannelInvitationInput>, New<LeaveChannelInput>, New<ChannelEvictionInput>,
    New<RenameChannelInput>, New<ModifyPermissionInput>, New<ChannelInfoInput>, New<GroupInput>,
    New<GroupHashInput>, New<GetUserInfoInput>, New<GetQNupTokenInput>,
    New<GetQNdownloadUrlInput>, New<Add2BlackListInput>, New<RemoveFromBlackListInput>,
    New<BlackListStatusInput>, New<QueryBlackListInput>, New<BlockPushInput>,
    New<AddUnpushPeriodInput>, New<DeleteUnpushPeriodInput>, New<QueryUnpushPeriodInput>,
    New<ChrmInput>,
};

}  // namespace

// The library's log lines about bodies missing required fields are expected.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  google::protobuf::SetLogHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto message = kMessages[data[0] % (sizeof kMessages / sizeof kMessages[0])]();
  bool whole = message->ParseFromArray(data + 1, static_cast<int>(size - 1));
  std::string again = message->SerializePartialAsString();
  if (again.size() != message->ByteSizeLong()) __builtin_trap();
  if (whole) {
    auto copy = message->New();
    if (!copy->ParseFromString(again)) __builtin_trap();  // a whole body parses again
    delete copy;
  }
  return 0;
}
