/*
 * Hands a composed mail to the desktop's mail program and tells the delegate once how that went.
 * The first viewDidAppear starts a chain: handOff asks on the background queue for a mailto
 * handler, handOffAttachments writes the attachments to a temporary folder and has xdg-email
 * launched, and report ends the chain from whichever step fails or finishes. The steps hold the
 * controller weakly, so one that is gone by then is neither continued nor reported.
 */
#include "kit/services/MailComposeViewController.h"

#include <memory>

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Font.h"
#include "kit/services/TemporaryFiles.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

// Process-wide overrides of the launcher and the handler query. Each is checked for itself, so an
// empty one falls back to DesktopURLOpener while the other stays in force.
struct Desktop {
  MailComposeViewController::Launcher launcher;
  MailComposeViewController::HandlerQuery query;
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

MailComposeViewController::Launcher launcher() {
  return desktop().launcher ? desktop().launcher : &DesktopURLOpener::launchDetached;
}

MailComposeViewController::HandlerQuery handlerQuery() {
  return desktop().query ? desktop().query : &DesktopURLOpener::queryHandler;
}

// The text of a simple HTML body: tags dropped, line breaks kept, the common entities decoded.
std::string plainText(const std::string& html) {
  std::string out;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      size_t end = html.find('>', i);
      // An unclosed '<' drops the rest of the text.
      if (end == std::string::npos) break;
      std::string tag = html.substr(i + 1, end - i - 1);
      // A prefix test, so br, br/ and br / all break the line; closing p and div tags do too.
      if (tag.rfind("br", 0) == 0 || tag == "/p" || tag == "/div") out += '\n';
      i = end;
      continue;
    }
    // One pass, so decoded text is not decoded again: &amp;lt; yields &lt;, since the index skips
    // the five characters of &amp; and goes on at lt;. An ampersand that starts no listed entity
    // is copied as it is.
    if (html[i] == '&') {
      static const std::pair<const char*, char> entities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
      bool matched = false;
      for (const auto& [name, c] : entities) {
        if (html.compare(i, std::char_traits<char>::length(name), name) == 0) {
          out += c;
          i += std::char_traits<char>::length(name) - 1;
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    out += html[i];
  }
  return out;
}

}  // namespace

void MailComposeViewController::setDesktop(Launcher l, HandlerQuery q) { desktop() = {std::move(l), std::move(q)}; }

void MailComposeViewController::canSendMail(std::function<void(bool)> answer) {
  // The query is picked before the task is queued, so a later setDesktop does not change a check
  // already under way.
  DispatchQueue::global().async([query = handlerQuery(), answer = std::move(answer)]() mutable {
    const bool found = !query("mailto").empty();
    MainQueue::async([answer = std::move(answer), found] {
      if (answer) answer(found);
    });
  });
}

void MailComposeViewController::addAttachmentDataMimeTypeFileName(const std::vector<uint8_t>& data,
                                                                 const std::string& mimeType,
                                                                 const std::string& fileName) {
  attachments_.push_back({data, mimeType, fileName});
}

std::vector<std::string> MailComposeViewController::handOffArguments(const std::vector<std::string>& attachmentPaths) const {
  // Every value follows its option as an argument of its own, so no text can become an option.
  std::vector<std::string> argv{"xdg-email", "--utf8"};
  // Stripping comes before the empty test, so an HTML body made only of inline tags adds no
  // --body.
  const std::string body = bodyIsHTML_ ? plainText(body_) : body_;
  if (!subject_.empty()) argv.insert(argv.end(), {"--subject", subject_});
  if (!body.empty()) argv.insert(argv.end(), {"--body", body});
  for (const auto& path : attachmentPaths) argv.insert(argv.end(), {"--attach", path});
  for (const auto& to : to_)
    if (!to.empty()) argv.insert(argv.end(), {"--to", to});
  return argv;
}

void MailComposeViewController::loadView() {
  const Rect screen = Screen::main().bounds();
  auto root = View::create(screen);
  root->setBackgroundColor(Color::white(0, 0.4));
  // Twenty points stay free on each side of a narrow screen: 280 wide gives a card of 240, 300 and
  // more gives 260.
  auto card = View::create(Rect(0, 0, std::min(260.0, screen.width() - 40), 120));
  card->setBackgroundColor(Color::white(0.97));
  card->layer().setCornerRadius(13);
  card->setCenter(screen.center());
  auto spinner = ActivityIndicatorView::create(ActivityIndicatorViewStyle::Large);
  spinner->setFrame(Rect(card->bounds().width() / 2 - 15, 24, 30, 30));
  spinner->setColor(Color::darkGray());
  spinner->startAnimating();
  card->addSubview(spinner);
  auto label = Label::create(Rect(12, 66, card->bounds().width() - 24, 36));
  label->setText("Opening your mail program\u2026");
  label->setFont(Font::systemFont(15));
  label->setTextAlignment(TextAlignment::Center);
  card->addSubview(label);
  root->addSubview(card);
  setView(root);
}

void MailComposeViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // The view can appear again, for example after something covering it goes away; the flag keeps
  // that from launching a second mail.
  if (!started_) {
    started_ = true;
    handOff();
  }
}

void MailComposeViewController::handOff() {
  Weak<MailComposeViewController> weak = std::static_pointer_cast<MailComposeViewController>(shared_from_this());
  canSendMail([weak](bool canSend) {
    auto me = weak.lock();
    if (!me) return;
    if (!canSend) {
      me->report(MailComposeResult::Failed, "Cannot send mail: no mail program is set up on this computer");
      return;
    }
    me->handOffAttachments();
  });
}

void MailComposeViewController::handOffAttachments() {
  std::string folder;
  std::vector<std::string> paths;
  if (!attachments_.empty()) {
    auto made = TemporaryFiles::makeFolder("mail");
    if (!made) {
      report(MailComposeResult::Failed, "Cannot prepare the attachments: " + made.error());
      return;
    }
    folder = *made;
    for (const auto& a : attachments_) {
      auto written = TemporaryFiles::write(folder, a.fileName, a.data);
      if (!written) {
        // The folder is handed to TemporaryFiles::handOff only further down, so leaving here has
        // to remove it along with the files already written.
        TemporaryFiles::removeLater(folder, 0);
        report(MailComposeResult::Failed, "Cannot prepare the attachments: " + written.error());
        return;
      }
      paths.push_back(*written);
    }
  }
  Weak<MailComposeViewController> weak = std::static_pointer_cast<MailComposeViewController>(shared_from_this());
  TemporaryFiles::handOff(launcher(), handOffArguments(paths), folder, kHandOffWait, kAttachmentGrace, [weak](bool ok) {
    if (auto me = weak.lock())
      ok ? me->report(MailComposeResult::Sent, "")
         : me->report(MailComposeResult::Failed, "The mail program could not be started");
  });
}

void MailComposeViewController::report(MailComposeResult result, const std::string& error) {
  if (reported_) return;
  // Set before the delegate is called, so a delegate that leads back here cannot be told twice.
  reported_ = true;
  if (result == MailComposeResult::Failed) log("Mail not handed over: " + error);
  if (auto d = mailComposeDelegate()) d->mailComposeControllerDidFinishWithResultError(*this, result, error);
}

}  // namespace kit
