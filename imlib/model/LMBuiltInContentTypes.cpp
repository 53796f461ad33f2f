/*
 * Lists the content types that the library knows without any registration by the app: text, image,
 * voice, rich content, location and six notification kinds, eleven in all. Each entry is the
 * address of the object its class's type() returns.
 */
#include "imlib/model/LMBuiltInContentTypes.h"

#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"

namespace imlib {

std::vector<const LMContentType*> builtInContentTypes() {
  // The vector holds only pointers, so no type object is copied or owned by it.
  return {&LMTextMessage::type(),
          &LMImageMessage::type(),
          &LMVoiceMessage::type(),
          &LMDiscussionNotification::type(),
          &LMRichContentMessage::type(),
          &LMGroupNotificationMessage::type(),
          &LMContactNotificationMessage::type(),
          &LMProfileNotificationMessage::type(),
          &LMCommandNotificationMessage::type(),
          &LMInformationNotificationMessage::type(),
          &LMLocationMessage::type()};
}

}  // namespace imlib
