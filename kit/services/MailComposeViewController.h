#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/ui/ViewController.h"

namespace kit {

class MailComposeViewController;

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

// Told when the user is done with a composer; the receiver dismisses it.
class MailComposeViewControllerDelegate {
 public:
  virtual ~MailComposeViewControllerDelegate() = default;
  // `error` is empty unless the result is Failed.
  virtual void mailComposeControllerDidFinishWithResultError(MailComposeViewController& controller,
                                                             MailComposeResult result,
                                                             const std::string& error) = 0;
};

// A mail to be written in the desktop's mail program: recipients, subject, plain-text body and
// attachments are handed to `xdg-email` as an argument list (never through a shell);
// attachments go through files in the application's tmp folder, removed afterwards. Presented
// like any controller; it reports to its delegate once the hand-off has run.
class MailComposeViewController : public ViewController {
 public:
  // False when the desktop names no mail program (no `x-scheme-handler/mailto` handler).
  static bool canSendMail();

  void setMailComposeDelegate(const Weak<MailComposeViewControllerDelegate>& d) { delegate_ = d; }
  Ref<MailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }

  void setToRecipients(const std::vector<std::string>& recipients) { to_ = recipients; }
  void setSubject(const std::string& subject) { subject_ = subject; }
  void setMessageBodyIsHTML(const std::string& body, bool isHTML) { body_ = body; bodyIsHTML_ = isHTML; }
  void addAttachmentDataMimeTypeFileName(const std::vector<uint8_t>& data, const std::string& mimeType,
                                         const std::string& fileName);

  const std::vector<std::string>& toRecipients() const { return to_; }
  const std::string& subject() const { return subject_; }
  const std::string& messageBody() const { return body_; }
  struct Attachment {
    std::vector<uint8_t> data;
    std::string mimeType;
    std::string fileName;
  };
  const std::vector<Attachment>& attachments() const { return attachments_; }

 protected:
  Weak<MailComposeViewControllerDelegate> delegate_;
  std::vector<std::string> to_;
  std::string subject_;
  std::string body_;
  bool bodyIsHTML_ = false;
  std::vector<Attachment> attachments_;
};

}  // namespace kit
