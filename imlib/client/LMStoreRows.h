// Model records made straight from the store's rows, without the JSON text
// the store writes for its other readers.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <memory>
#include <vector>

#include "imlib/model/LMConversation.h"
#include "protocol-stack/lmsdk/store/Conversation.h"

namespace imlib {

// The conversation that `row` describes, field for field what
// LMConversation::conversationWithProperties reads from the row's JSON form
// (texts made valid UTF-8 as that form makes them, the latest message decoded
// under its object name). jsonDict() writes the row's JSON form when asked;
// the conversation keeps a packed copy of the row for it (its numbers and
// its texts in one buffer), not the row itself.
std::shared_ptr<LMConversation> conversationFromStoreRow(const lmsdk::Conversation& row);

// The conversations of `rows`, in their order. Takes the rows from the front
// one at a time and lets each go once made, so a long list never holds both
// all its rows and all its conversations.
std::vector<std::shared_ptr<LMConversation>> conversationsFromStoreRows(lmsdk::ConversationRows&& rows);

}  // namespace imlib
