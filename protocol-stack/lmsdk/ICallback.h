// ICallback: everything that waits for an answer of the messaging server.
//
// The KMTP session hands an answer's body to Callme() and ends every wait with
// exactly one Error(status, text): status 0 with the server time in seconds as
// decimal text for a server answer, or a failure code with a short text.
// Holders keep callbacks by std::shared_ptr until they have been answered.
//
// A publish whose wait ended for want of an answer in time (kStatusAckTimeout
// from the session's time limit, its connection still open) may still be
// answered on that connection: a caller that TakesLateAnswer() is kept by
// the session until then, and such an answer reaches its LateError, once.
// Nothing reaches it when the connection ends first, or when the session
// lets it go (its message id taken again, too many kept).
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
  // Whether an answer after the time limit still matters to this caller
  // (asked as its wait ends, before its Error).
  virtual bool TakesLateAnswer() const { return false; }
  // The late answer, as Error would have had it.
  virtual void LateError(int /*status*/, const char* /*text*/) {}
};

}  // namespace lmsdk
