// Passwords: how the community service keeps its accounts' passwords: never
// as typed, only as a salted PBKDF2-HMAC-SHA256 digest in one text,
// "pbkdf2-sha256$<iterations>$<salt, hex>$<digest, hex>", which carries
// what checking it needs (so a later count of iterations leaves the older
// texts valid).
//
// Thread safety: pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace testpeers {

// The kept form of `password`, with a fresh random salt. Costs about as
// much as one check (tens of milliseconds).
std::string hashPassword(std::string_view password);

// Whether `password` is the one `kept` was made from; false for a kept text
// that is empty or not of the form above.
bool passwordMatches(std::string_view kept, std::string_view password);

}  // namespace testpeers
