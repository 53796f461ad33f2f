// ResponseEnvelope, PageInfo and PagedList: how every community reply is read.
//
// A reply is a JSON object {"state", "msg", "dataObject"}; it succeeded
// exactly when "state", read as text, is "ok" (case matters; a missing state
// is a failure). Values are read leniently (platform/core/JsonValue.h).
//
// A paged reply carries its rows in "data" beside the paging fields "page",
// "pageCount", "pageSize", "allCount", either in "dataObject" itself or, for
// the user pages, together in "dataObject"."list" (with the user record
// beside "list"). Missing paging fields read 0.
//
// Thread safety: values; the pages use them on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonValue.h"

namespace shell {

class ResponseEnvelope {
 public:
  explicit ResponseEnvelope(platform::JsonValue reply) : reply_(std::move(reply)) {}

  std::string state() const { return reply_.text("state"); }
  bool succeeded() const { return state() == "ok"; }
  // The server's text, or data for some operations (uploaded image URLs).
  std::string msg() const { return reply_.text("msg"); }
  platform::JsonValue dataObject() const { return reply_["dataObject"]; }
  const platform::JsonValue& reply() const { return reply_; }

 private:
  platform::JsonValue reply_;
};

// The paging state of a list.
class PageInfo {
 public:
  PageInfo(int64_t currentPage, int64_t pageCount, int64_t pageSize, int64_t allCount)
      : currentPage(currentPage), pageCount(pageCount), pageSize(pageSize), allCount(allCount) {}

  // Reads "page", "pageCount", "pageSize", "allCount" of `holder`.
  static PageInfo from(const platform::JsonValue& holder);
  // The page a "load more" asks for.
  int64_t nextPage() const { return currentPage + 1; }

  int64_t currentPage;
  int64_t pageCount;
  int64_t pageSize;
  int64_t allCount;

  bool operator==(const PageInfo&) const = default;
};

// One page of a paged reply.
struct PagedList {
  std::optional<std::vector<platform::JsonValue>> data;  // none when "data" is no array
  PageInfo page{0, 0, 0, 0};

  // Rows and paging fields both in `dataObject` ("live", "collectTalk").
  static PagedList fromDataObject(const platform::JsonValue& dataObject);
  // Rows and paging fields both in dataObject."list" ("center").
  static PagedList fromUserPage(const platform::JsonValue& dataObject);
};

}  // namespace shell
