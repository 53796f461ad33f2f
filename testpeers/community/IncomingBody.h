// IncomingBody: a POST's body as the community peer reads it, slice by
// slice as the HTTP layer hands it over, and the refusal it earns as soon
// as it earns one.
//
// A form's body is held in memory up to CommunityPeer::kMaxFormBytes, what
// the acts parse. A multipart request's parts are written to spools of the
// picture folder as they arrive, never held in memory while they may still
// pass a bound: its plain fields one after another in one spool of the
// request's, each file in a spool of its own that rests (lets its
// descriptor go) once the part ends. However many parts it has, a request
// being read holds two descriptors at most: its fields' spool and the file
// it is receiving. The plain fields are read back into memory once the body
// is whole and within its bounds, for the acts to read (a file stays on
// disk, PictureFolder).
//
// Bounds: a form past kMaxFormBytes, or the plain fields of a multipart
// request together past it, are refused at once in the words the peer's
// refusal of a form gives (CommunityPeer::setFormTooLarge), which see what
// was read of it: the form's body up to its bound, or each plain field's
// first CommunityPeer::kRefusalFieldBytes, read back from the spool for
// that alone. A multipart body past kMaxBodyBytes is refused
// kBodyTooLarge, one whose part past kMaxParts begins kTooManyParts, a part
// that could not be written SampleCommunity::kNotKept.
// Once the body is refused nothing more of it is kept, and its spools are
// gone: the rest is read and dropped, so the answer reaches a client that
// sends the whole body before it reads, and the connection can take the
// next request. Only past kMaxBodyBytes, which a body without a declared
// length may pass, is reading cut short (cut()).
//
// HeldForm counts the form bytes the peer holds in memory at once, across
// the requests it reads (CommunityPeer::peakHeldFormBytes).
//
// Thread safety: an IncomingBody belongs to the server thread reading its
// request; HeldForm may be used from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/PictureFolder.h"

namespace httplib {
struct MultipartFormData;
struct Request;
}  // namespace httplib

namespace testpeers {

// The request `req` as the acts see it, with the form read from `body` when
// it is one (a multipart request's parts are IncomingBody's to add).
PeerRequest toPeerRequest(const httplib::Request& req, std::string body);

// One request's share of the form bytes the peer holds: it adds to `held`
// (raising `peak` when it passes it) and gives its share back when it goes.
class HeldForm {
 public:
  HeldForm(std::atomic<size_t>& held, std::atomic<size_t>& peak) : held_(held), peak_(peak) {}
  ~HeldForm() { set(0); }
  HeldForm(const HeldForm&) = delete;
  HeldForm& operator=(const HeldForm&) = delete;
  // This request now holds `bytes`.
  void set(size_t bytes);

 private:
  std::atomic<size_t>& held_;
  std::atomic<size_t>& peak_;
  size_t mine_ = 0;
};

class IncomingBody {
 public:
  // The refusal of a form past its bound, given what was read of it.
  using FormRefusal = std::function<PeerReply(const PeerRequest& partial)>;

  // `spools`: where a multipart request's parts are written (none: every
  // multipart request is refused SampleCommunity::kNotKept). `keepFiles`:
  // a file's bytes also go to its part's content, for the peer's log.
  IncomingBody(const httplib::Request& req, std::shared_ptr<PictureFolder> spools, bool keepFiles,
               HeldForm& held, FormRefusal formRefusal);
  IncomingBody(const IncomingBody&) = delete;
  IncomingBody& operator=(const IncomingBody&) = delete;

  bool multipart() const { return multipart_; }
  // A part of a multipart body begins; its bytes come next. Always true.
  bool beginPart(const httplib::MultipartFormData& part);
  // The next `n` bytes of the body (of the part begun last). False only
  // past kMaxBodyBytes: reading stops there.
  bool take(const char* data, size_t n);
  // A body the HTTP layer skipped to its end, its declared length past
  // kMaxBodyBytes: refused as too large.
  void refuseUnread();

  // The answer that refused the body; none while it is taken.
  const std::optional<PeerReply>& refusal() const { return refusal_; }
  // The whole request as the acts see it, its plain fields read back; none,
  // with refusal() set, when a spool could not be read. Requires: the body
  // read whole and not refused.
  std::optional<PeerRequest> request();

 private:
  enum class Reason { BodyTooLarge, FormTooLarge, TooManyParts, NotKept };
  void refuse(Reason reason);

  // A part as it arrives: a file's bytes in its own spool (part.spool), a
  // plain field's the `size` at `offset` of fields_.
  struct Part {
    PeerPart part;
    size_t offset = 0;
    size_t size = 0;
  };

  const httplib::Request& req_;
  const bool multipart_;
  const std::shared_ptr<PictureFolder> spools_;
  const bool keepFiles_;
  HeldForm& held_;
  const FormRefusal formRefusal_;
  std::string form_;
  // By name, as the HTTP layer orders a multipart request's parts.
  std::multimap<std::string, Part> parts_;
  Part* part_ = nullptr;  // the one receiving bytes
  size_t partCount_ = 0;  // begun, kept or not
  // Every plain field's bytes, one field after another; made with the first.
  std::unique_ptr<PictureFolder::Spool> fields_;
  size_t size_ = 0;        // of the body (a multipart body: of its parts' contents)
  size_t fieldBytes_ = 0;  // of a multipart body's plain fields
  std::optional<PeerReply> refusal_;
};

}  // namespace testpeers
