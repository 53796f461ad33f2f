// LMIncomingCall: opens the incoming-call screen for a received call
// invitation, through a maker the voice calls install (until they do, a
// placeholder screen naming the caller). Every screen that hears
// invitations (the conversation list, the open chat screen) opens it here,
// so one invitation opens one screen: nothing opens while a screen made here
// is still on display, and an invitation opened once (the received message
// the kit hands every listener) never opens again. Nor does an invitation
// the kit handed on for an account that has logged out since: it would ring
// for nobody (listeners open the screen later, on the main loop).
//
// Thread safety: main thread only, except heard().
#pragma once

#include <functional>
#include <memory>

#include "imlib/model/LMMessage.h"
#include "platform/ui/ViewController.h"

namespace imkit {

// The class name of a call invitation's content.
inline constexpr const char* kLMVoipCallMessageClass = "LMVoipCallMessage";

class LMIncomingCall {
 public:
  using Screen = std::shared_ptr<platform::ViewController>;
  using Maker = std::function<Screen(const std::shared_ptr<imlib::LMMessage>& invitation)>;

  // Empty: the placeholder.
  static void setMaker(Maker maker);
  // True when `message` carries exactly a call invitation.
  static bool isInvitation(const imlib::LMMessage& message);
  // Seconds since the invitation was sent, by the shared clock's calendar
  // time (the sent time counted in whole seconds).
  static double ageOf(const imlib::LMMessage& message);
  // A screen made here is still on display (in a window).
  static bool isShown();
  // Presents the incoming-call screen for `invitation`, in a navigation
  // controller of its own, animated, from `presenter`. Nothing while a call
  // screen is shown, while `presenter` is already presenting, for an
  // invitation opened before, or for one heard before the last
  // accountEnded(); false then.
  static bool present(const Screen& presenter, const std::shared_ptr<imlib::LMMessage>& invitation);
  // The kit hands `message`, a received invitation, on to its listeners now
  // (before any of them can open it). Any thread.
  static void heard(const std::shared_ptr<imlib::LMMessage>& message);
  // The signed-in account ended (a logout): no invitation heard so far
  // opens a screen any more.
  static void accountEnded();
};

}  // namespace imkit
