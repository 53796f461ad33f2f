// The two delegate protocols that pages of different areas use to tell each
// other of a finished login and of a logout.
//
// Thread safety: main thread only, like every page.
#pragma once

namespace shell {

// Told by the login page after a successful account or QQ login.
class LoginProtocol {
 public:
  virtual ~LoginProtocol() = default;
  virtual void onLoginSuccessfull() = 0;
};

// Told by the settings page after the user confirmed its logout dialog.
class ExitProtocol {
 public:
  virtual ~ExitProtocol() = default;
  virtual void userExitProtocol() = 0;
};

}  // namespace shell
