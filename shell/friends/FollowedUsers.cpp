#include "shell/friends/FollowedUsers.h"

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "shell/AppConstants.h"
#include "shell/ResponseEnvelope.h"

namespace shell {

namespace {

// One load in progress: the rows so far and where it stands.
struct Load : std::enable_shared_from_this<Load> {
  int64_t userId = 0;
  FollowedUsers::Done done;
  FollowedUsers::Failed failed;
  std::vector<platform::JsonValue> rows;
  // The users held so far, by account and messaging id.
  std::set<std::pair<std::string, std::string>> held;

  void ask(int64_t page) {
    auto self = shared_from_this();
    platform::HttpClient::shared()->get(
        apiBaseUrl(), {{"act", "attentionUser"}, {"id", userId}, {"page", page}},
        [self, page](const platform::JsonValue& reply) { self->take(page, reply); },
        [self](const platform::HttpError& error) { self->failed(error); });
  }

  void take(int64_t page, const platform::JsonValue& reply) {
    ResponseEnvelope envelope(reply);
    auto list = PagedList::fromDataObject(envelope.dataObject());
    if (!envelope.succeeded() || !list.data) return done(reply, std::nullopt);
    bool broughtSomeoneNew = false;
    for (const auto& row : *list.data)
      broughtSomeoneNew |= held.emplace(row.text("id"), row.text("name")).second;
    if (broughtSomeoneNew)
      rows.insert(rows.end(), std::make_move_iterator(list.data->begin()), std::make_move_iterator(list.data->end()));
    // The paging counts users: a row the service repeated is one of them.
    const auto users = static_cast<int64_t>(held.size());
    if (broughtSomeoneNew && page < FollowedUsers::kMaxPages && page < list.page.pageCount &&
        users < list.page.allCount)
      return ask(page + 1);
    done(reply, std::move(rows));
  }
};

}  // namespace

void FollowedUsers::load(int64_t userId, Done done, Failed failed) {
  auto load = std::make_shared<Load>();
  load->userId = userId;
  load->done = std::move(done);
  load->failed = std::move(failed);
  load->ask(1);
}

}  // namespace shell
