// ICallback: everything that waits for an answer of the messaging server.
//
// The KMTP session hands an answer's body to Callme() and ends every wait with
// exactly one Error(status, text): status 0 with the server time in seconds as
// decimal text for a server answer, or a failure code with a short text.
// Holders keep callbacks by std::shared_ptr until they have been answered.
//
// Thread safety: called on the network thread (media commands also call their
// own Error() from their transfer threads); implementations guard their state.
#pragma once

namespace lmsdk {

class ICallback {
 public:
  virtual ~ICallback() = default;
  // Hands over the body of an answer (not NUL-terminated, `length` bytes).
  virtual int Callme(const char* data, int length) = 0;
  // Ends the wait.
  virtual void Error(int status, const char* text) = 0;
  // Whether answering this caller hands received messages to the message
  // listener (a pull): such an answer is never handled in the middle of
  // another delivery, so messages keep their order.
  virtual bool DeliversMessages() const { return false; }
};

}  // namespace lmsdk
