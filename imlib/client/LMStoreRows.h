// Model records made straight from the store's rows, without the JSON text
// the store writes for its other readers.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <memory>

#include "imlib/model/LMConversation.h"
#include "protocol-stack/lmsdk/store/Conversation.h"

namespace imlib {

// The conversation that `row` describes, field for field what
// LMConversation::conversationWithProperties reads from the row's JSON form
// (texts made valid UTF-8 as that form makes them, the latest message decoded
// under its object name). jsonDict() writes the row's JSON form when asked;
// nothing else of it is kept but the row itself.
std::shared_ptr<LMConversation> conversationFromStoreRow(lmsdk::Conversation&& row);

}  // namespace imlib
