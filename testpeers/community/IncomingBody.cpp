/*
 * Reads a POST's body slice by slice as the HTTP layer hands it over. take() appends a form's
 * bytes to memory, or a multipart part's bytes to the spool that beginPart() opened for it, and
 * counts them against the peer's bounds. The first bound crossed calls refuse(), which builds the
 * answer and drops what was kept, so later slices are read and discarded. request() turns an
 * accepted body into the acts' PeerRequest, reading plain fields back from their shared spool,
 * while HeldForm keeps the shared counters of form bytes held in memory.
 */
#include "testpeers/community/IncomingBody.h"

#include <httplib.h>

#include <algorithm>
#include <utility>

#include "platform/core/Url.h"
#include "testpeers/community/SampleCommunity.h"

namespace testpeers {

PeerRequest toPeerRequest(const httplib::Request& req, std::string body) {
  PeerRequest r;
  r.method = req.method;
  r.path = req.path;
  if (size_t q = req.target.find('?'); q != std::string::npos)
    r.query = platform::parseFormEncoded(std::string_view(req.target).substr(q + 1));
  for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
  if (!req.is_multipart_form_data()) {
    const std::string type = platform::asciiLowercase(req.get_header_value("Content-Type"));
    // rfind at 0 is a prefix test, so a type with parameters, such as "; charset=utf-8", still
    // parses as a form.
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0)
      r.form = platform::parseFormEncoded(body);
    r.body = std::move(body);
  }
  return r;
}

// Moves held_ by the change in this request's share. For example, with mine_ 100, set(250) adds
// 150 and set(40) takes 60; the larger value always comes first, so the unsigned difference never
// wraps.
void HeldForm::set(size_t bytes) {
  if (bytes >= mine_) {
    const size_t now = held_ += bytes - mine_;
    size_t seen = peak_.load();
    // A failed exchange reloads seen, so the loop stops once another thread has stored a peak at
    // least as large.
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
    }
  } else {
    held_ -= mine_ - bytes;
  }
  mine_ = bytes;
}

IncomingBody::IncomingBody(const httplib::Request& req, std::shared_ptr<PictureFolder> spools,
                           bool keepFiles, HeldForm& held, FormRefusal formRefusal)
    : req_(req),
      multipart_(req.is_multipart_form_data()),
      spools_(std::move(spools)),
      keepFiles_(keepFiles),
      held_(held),
      formRefusal_(std::move(formRefusal)) {}

bool IncomingBody::beginPart(const httplib::MultipartFormData& f) {
  // The part before has all its bytes: its file lets its descriptor go.
  if (part_ && part_->part.spool) part_->part.spool->rest();
  part_ = nullptr;
  // After a refusal part_ stays null, so take() drops this part's bytes, and returning true keeps
  // the body being read.
  if (refusal_) return true;
  if (++partCount_ > CommunityPeer::kMaxParts) {
    refuse(Reason::TooManyParts);
    return true;
  }
  Part p{PeerPart{f.name, f.filename, f.content_type, {}, nullptr}, 0, 0};
  const bool field = f.filename.empty();
  // Plain fields share one spool made with the first field; each file gets its own spool.
  if (field && !fields_ && spools_) fields_ = spools_->spool();
  if (!field && spools_) p.part.spool = spools_->spool();
  if (field ? !fields_ : !p.part.spool) {
    refuse(Reason::NotKept);
    return true;
  }
  // Fields are appended one after another, so a field starts at the spool's current end.
  if (field) p.offset = fields_->size();
  // A multimap keeps its nodes in place, so this pointer survives later emplaces.
  part_ = &parts_.emplace(f.name, std::move(p))->second;
  return true;
}

bool IncomingBody::take(const char* data, size_t n) {
  // size_ counts even a refused body's slices, so returning false past kMaxBodyBytes still cuts
  // reading short.
  size_ += n;
  if (size_ > CommunityPeer::kMaxBodyBytes) {
    if (!refusal_) refuse(multipart_ ? Reason::BodyTooLarge : Reason::FormTooLarge);
    return false;
  }
  // A body refused is read to its end, and what is read of it dropped.
  if (refusal_ || (multipart_ && !part_)) return true;
  if (!multipart_) {
    if (size_ > CommunityPeer::kMaxFormBytes) {
      refuse(Reason::FormTooLarge);
      return true;
    }
    form_.append(data, n);
    held_.set(form_.size());
    return true;
  }
  PeerPart& part = part_->part;
  const bool field = part.filename.empty();
  // fieldBytes_ totals every plain field, so several small fields can still be refused together.
  if (field && (fieldBytes_ += n) > CommunityPeer::kMaxFormBytes) {
    refuse(Reason::FormTooLarge);
    return true;
  }
  PictureFolder::Spool& spool = field ? *fields_ : *part.spool;
  if (!spool.append(data, n)) {
    refuse(Reason::NotKept);
    return true;
  }
  if (field) part_->size += n;
  if (!field && keepFiles_) part.content.append(data, n);
  return true;
}

void IncomingBody::refuseUnread() {
  if (!refusal_) refuse(multipart_ ? Reason::BodyTooLarge : Reason::FormTooLarge);
}

void IncomingBody::refuse(Reason reason) {
  switch (reason) {
    case Reason::BodyTooLarge:
      refusal_ = PeerReply::failure(CommunityPeer::kBodyTooLarge);
      break;
    case Reason::TooManyParts:
      refusal_ = PeerReply::failure(CommunityPeer::kTooManyParts);
      break;
    case Reason::NotKept:
      refusal_ = PeerReply::failure(SampleCommunity::kNotKept);
      break;
    case Reason::FormTooLarge: {
      // What was read of the form: its body, or the head of each plain
      // field, held only while the words are found.
      PeerRequest partial = toPeerRequest(req_, std::move(form_));
      size_t heads = 0;
      for (auto& [name, p] : parts_) {
        if (!p.part.filename.empty()) continue;
        PeerPart head{p.part.name, p.part.filename, p.part.contentType, {}, nullptr};
        // Each head reads at most kRefusalFieldBytes; a failed read leaves it empty.
        if (!fields_->read(p.offset, std::min(p.size, CommunityPeer::kRefusalFieldBytes),
                           head.content))
          head.content.clear();
        heads += head.content.size();
        held_.set(heads);
        partial.parts.push_back(std::move(head));
      }
      refusal_ = formRefusal_(partial);
      break;
    }
  }
  form_ = std::string();
  parts_.clear();
  part_ = nullptr;
  fields_.reset();
  held_.set(0);
}

std::optional<PeerRequest> IncomingBody::request() {
  if (part_ && part_->part.spool) part_->part.spool->rest();
  part_ = nullptr;
  PeerRequest r = toPeerRequest(req_, std::move(form_));
  // fields starts at the form body's size, so held_ counts the body and the fields read back
  // together.
  size_t fields = r.body.size();
  for (auto& [name, p] : parts_) {
    if (p.part.filename.empty()) {
      if (!fields_->read(p.offset, p.size, p.part.content)) {
        refuse(Reason::NotKept);
        return std::nullopt;
      }
      held_.set(fields += p.part.content.size());
    }
    r.parts.push_back(std::move(p.part));
  }
  parts_.clear();
  fields_.reset();
  return r;
}

}  // namespace testpeers
