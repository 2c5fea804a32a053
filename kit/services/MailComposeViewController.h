#pragma once
#include <cstdint>
#include <functional>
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
// like any controller; it reports to its delegate once the hand-off has run: Sent when the mail
// program took the mail (the user finishes and sends it there), Failed with the reason when
// there is no mail program ("cannot send mail") or it could not be started.
class MailComposeViewController : public ViewController {
 public:
  // False when the desktop names no mail program (no `x-scheme-handler/mailto` handler). The
  // desktop is asked on the background queue; `answer` runs on the main run loop.
  static void canSendMail(std::function<void(bool)> answer);

  // How the composer reaches the desktop; tests put stand-ins here (empty ones restore the
  // real ones). The launcher starts argv without a shell and later calls `done` (on any
  // thread) with the exit status, -1 when it could not be started; the query (run on the
  // background queue) answers the desktop's handler for a URL scheme, empty when there is none.
  using Launcher = std::function<void(const std::vector<std::string>& argv, std::function<void(int status)> done)>;
  using HandlerQuery = std::function<std::string(const std::string& scheme)>;
  static void setDesktop(Launcher launcher, HandlerQuery query);
  // A mail program still running after this long has taken the mail.
  static constexpr double kHandOffWait = 2.0;
  // Attachments stay this long after a successful hand-off (mail programs that are already
  // running read them only later); a failed one removes them at once.
  static constexpr double kAttachmentGrace = 300.0;

  void viewDidAppear(bool animated) override;
  void loadView() override;
  // The arguments of the hand-off for attachment files at `attachmentPaths`.
  std::vector<std::string> handOffArguments(const std::vector<std::string>& attachmentPaths) const;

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
  void handOff();
  void handOffAttachments();
  void report(MailComposeResult result, const std::string& error);
  Weak<MailComposeViewControllerDelegate> delegate_;
  std::vector<std::string> to_;
  std::string subject_;
  std::string body_;
  bool bodyIsHTML_ = false;
  std::vector<Attachment> attachments_;
  bool started_ = false;
  bool reported_ = false;
};

}  // namespace kit
