/*
 * Builds the settings list when the view loads and answers taps, the end of a mail and the Escape
 * key. Tap rows carry an action that holds the screen weakly and calls back into it, or asks the
 * review service directly. Sending mail and opening the maker's page both ask first whether the
 * system can do it and go on in a callback. The bar's look is set once on load, but its visibility
 * is set again on every appearance and disappearance, since the navigation controller shares the
 * bar with its other screens.
 */
#include "Quillmark/app/AppSettingsViewController.h"

#include "Quillmark/app/AppConfig.h"
#include "Quillmark/app/HexColor.h"
#include "Quillmark/app/NavigationRow.h"
#include "Quillmark/app/TapActionCell.h"
#include "Quillmark/app/TapActionRow.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace quillmark {

namespace {

using Screen = AppSettingsViewController;

// A row action that runs `body` on the screen while it exists.
Row::Action onScreen(const kit::Weak<Screen>& weak, void (*body)(Screen&)) {
  // The weak reference keeps a row's action from prolonging the screen's life; once the screen is
  // gone, the action does nothing. The row passed in is ignored, so one action can serve several
  // rows.
  return [weak, body](Row&) {
    if (auto screen = weak.lock()) body(*screen);
  };
}

kit::Ref<StyledRow> tapRow(const std::string& title, std::optional<Icon> icon, Row::Action action) {
  return std::make_shared<TapActionRow<TapActionCell>>(title, TapActionRow<TapActionCell>::Customization{},
                                                       std::move(icon), std::move(action));
}

}  // namespace

void AppSettingsViewController::viewDidLoad() {
  RowTableViewController::viewDidLoad();
  styleNavigationBar();

  // shared_from_this needs a shared_ptr that already owns the screen, so this belongs here and
  // could not run in the constructor.
  kit::Weak<Screen> weak = std::static_pointer_cast<Screen>(shared_from_this());
  auto rate = onScreen(weak, [](Screen&) { kit::ReviewPrompt::shared().requestReview(); });
  auto feedback = onScreen(weak, [](Screen& s) { s.sendFeedbackMail(); });
  auto moreApps = onScreen(weak, [](Screen& s) { s.openDeveloperPage(); });
  auto credits = onScreen(weak, [](Screen& s) { s.showCredits(); });

  // Send Feedback and Report a Problem share one action, so both open the same mail with the same
  // subject. The version row is given no action and only shows its title.
  setTableContents({
      std::make_shared<Section>(std::string(),
                                std::vector<kit::Ref<StyledRow>>{
                                    tapRow("Rate App", Icon(std::string("settingsrowicon5")), rate),
                                    tapRow("Send Feedback", Icon(std::string("settingsrowicon3")), feedback),
                                }),
      std::make_shared<Section>(std::string(),
                                std::vector<kit::Ref<StyledRow>>{
                                    tapRow("More Apps", std::nullopt, moreApps),
                                    tapRow("Report a Problem", std::nullopt, feedback),
                                }),
      std::make_shared<Section>(
          std::string("ABOUT"),
          std::vector<kit::Ref<StyledRow>>{
              tapRow("Credits", std::nullopt, credits),
              std::make_shared<NavigationRow<kit::TableViewCell>>(kVersionTitle, Subtitle::none()),
          },
          std::string(AppConfig::kLegalNotice)),
  });
}

void AppSettingsViewController::styleNavigationBar() {
  auto nav = navigationController();
  // Outside a navigation controller there is no bar to style, and the rest of the screen works
  // without it.
  if (!nav) return;
  nav->setNavigationBarHidden(false, false);
  auto bar = nav->navigationBar();
  bar->setTintColor(kit::Color::whiteColor());
  // A single point of plain colour is enough for the background image, because stretching it over
  // the bar leaves the colour unchanged.
  auto ctx = kit::GraphicsContext::createImage({1, 1}, false, kit::Screen::main().scale());
  ctx->setFillColor(kit::Color::fromRGB24(hexColorValue("212121")));
  ctx->fillRect(kit::Rect(0, 0, 1, 1));
  bar->setBackgroundImage(ctx->makeImage());
  bar->setTranslucent(false);
  bar->setTitleTextColor(kit::Color::whiteColor());
  bar->layer().setShadowRadius(1);
  bar->layer().setShadowOpacity(0.15);
}

void AppSettingsViewController::viewWillAppear(bool animated) {
  RowTableViewController::viewWillAppear(animated);
  // viewDidLoad runs once, while viewWillDisappear hides the bar each time, so coming back to this
  // screen has to show it again.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void AppSettingsViewController::viewWillDisappear(bool animated) {
  // The other screens of the navigation controller run without the bar.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  RowTableViewController::viewWillDisappear(false);
}

bool AppSettingsViewController::keyPressed(const kit::KeyEvent& key) {
  if (key.key != kit::KeyCode::Escape) return RowTableViewController::keyPressed(key);
  auto nav = navigationController();
  // The back button counts only while this screen is on top of the stack; under another screen
  // Escape goes to the base class. The same happens when the button is absent, hidden or not in a
  // window.
  auto back = nav && nav->topViewController().get() == this ? nav->navigationBar()->backButton() : nullptr;
  if (!back || back->isHidden() || !back->window()) return RowTableViewController::keyPressed(key);
  // The press triggers the button and the release does nothing, yet both are reported as handled,
  // so the base class sees neither half of the keystroke.
  if (key.down) back->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
  return true;
}

kit::Ref<kit::MailComposeViewController> AppSettingsViewController::makeFeedbackMail() {
  auto mail = std::make_shared<kit::MailComposeViewController>();
  // The delegate interface is a second base of this class, unrelated to the type shared_from_this
  // returns, so the sideways cast has to be a dynamic one.
  mail->setMailComposeDelegate(std::dynamic_pointer_cast<kit::MailComposeViewControllerDelegate>(shared_from_this()));
  mail->setToRecipients({AppConfig::kFeedbackAddress});
  mail->setSubject(kFeedbackSubject);
  mail->setMessageBodyIsHTML(kFeedbackBody, false);
  return mail;
}

void AppSettingsViewController::sendFeedbackMail() {
  kit::Weak<AppSettingsViewController> weak =
      std::static_pointer_cast<AppSettingsViewController>(shared_from_this());
  auto mail = makeFeedbackMail();
  // The callback owns the composer, which keeps it alive until the answer arrives, but holds the
  // screen weakly: if the screen has gone by then, nothing is presented.
  kit::MailComposeViewController::canSendMail([weak, mail](bool canSend) {
    auto self = weak.lock();
    if (self && canSend) self->presentViewController(mail, true);
  });
}

void AppSettingsViewController::mailComposeControllerDidFinishWithResultError(kit::MailComposeViewController& controller,
                                                                              kit::MailComposeResult,
                                                                              const std::string&) {
  controller.dismissViewControllerAnimated(true);
}

void AppSettingsViewController::showCredits() {
  auto alert = kit::AlertController::create("Credits", AppConfig::kCreditText);
  alert->addAction(kit::AlertAction::create("Close", kit::AlertActionStyle::Default));
  presentViewController(alert, true);
}

void AppSettingsViewController::openDeveloperPage() {
  const std::string address = AppConfig::kDeveloperPageAddress;
  if (!kit::URLOpener::isWellFormed(address)) return;
  // The address is captured by value because the callback may run after this function has
  // returned.
  kit::Application::shared().canOpenURL(address, [address](bool can) {
    if (can) kit::Application::shared().openURL(address);
  });
}

}  // namespace quillmark
