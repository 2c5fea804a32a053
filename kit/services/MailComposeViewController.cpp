#include "kit/services/MailComposeViewController.h"

#include "kit/services/URLOpener.h"

namespace kit {

// The hand-off to the desktop's mail program is not written yet: no mail can be sent.
bool MailComposeViewController::canSendMail() { return false; }

void MailComposeViewController::addAttachmentDataMimeTypeFileName(const std::vector<uint8_t>& data,
                                                                 const std::string& mimeType,
                                                                 const std::string& fileName) {
  attachments_.push_back({data, mimeType, fileName});
}

}  // namespace kit
