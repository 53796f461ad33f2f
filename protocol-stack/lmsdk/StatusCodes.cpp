/*
 * Lookup of the status table: the X-macro expands into a constant array of code, name and text,
 * which is checked at compile time for duplicate codes and searched by code.
 */
#include "protocol-stack/lmsdk/StatusCodes.h"

namespace lmsdk {

namespace {

struct Entry {
  int code;
  const char* name;
  const char* text;
};

constexpr Entry kEntries[] = {
#define LMSDK_STATUS_ENTRY(name, code, text) {code, #name, text},
    LMSDK_STATUS_CODES(LMSDK_STATUS_ENTRY)
#undef LMSDK_STATUS_ENTRY
};

constexpr bool CodesAreUnique() {
  for (const Entry& a : kEntries)
    for (const Entry& b : kEntries)
      if (&a != &b && a.code == b.code) return false;
  return true;
}
static_assert(CodesAreUnique(), "a status code is named twice");

// A linear scan over the small table; an unknown code gives nullptr to both callers.
const Entry* Find(int code) {
  for (const Entry& e : kEntries)
    if (e.code == code) return &e;
  return nullptr;
}

}  // namespace

const char* StatusName(int code) {
  const Entry* e = Find(code);
  return e ? e->name : nullptr;
}

const char* StatusText(int code) {
  const Entry* e = Find(code);
  return e ? e->text : nullptr;
}

}  // namespace lmsdk
