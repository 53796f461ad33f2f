/*
 * The list readers differ only in where the rows and paging fields sit.
 */
#include "shell/ResponseEnvelope.h"

namespace shell {

PageInfo PageInfo::from(const platform::JsonValue& holder) {
  return PageInfo(holder.integer("page"), holder.integer("pageCount"), holder.integer("pageSize"),
                  holder.integer("allCount"));
}

PagedList PagedList::fromDataObject(const platform::JsonValue& dataObject) {
  return PagedList{dataObject.array("data"), PageInfo::from(dataObject)};
}

PagedList PagedList::fromUserPage(const platform::JsonValue& dataObject) {
  // For the user pages the rows and paging both come from "list"; the user record beside it is not
  // read here.
  const auto list = dataObject["list"];
  return PagedList{list.array("data"), PageInfo::from(list)};
}

}  // namespace shell
