#pragma once
#include <string>

#include "Quillmark/app/RowTableViewController.h"
#include "kit/services/MailComposeViewController.h"

namespace quillmark {

// The settings screen: rating the application, feedback and problem reports by mail, the
// maker's other applications, the credits and the version, in three fixed sections. Shown in
// the application's navigation controller with the navigation bar, which the other screens
// run without.
class AppSettingsViewController : public RowTableViewController, public kit::MailComposeViewControllerDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "AppSettingsViewController";
  static constexpr const char* kFeedbackSubject = "My feedback for Quillmark";
  static constexpr const char* kFeedbackBody = "Hi, Here's my feedback. ";
  static constexpr const char* kVersionTitle = "Quillmark v3.5";

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Escape presses the navigation bar's back button.
  bool keyPressed(const kit::KeyEvent& key) override;

  // Shows the feedback mail when the desktop can send mail; otherwise nothing.
  virtual void sendFeedbackMail();
  virtual void showCredits();
  // Opens the maker's page of applications when an address handler takes it.
  void openDeveloperPage();

  // Dismisses the composer, whatever the result.
  void mailComposeControllerDidFinishWithResultError(kit::MailComposeViewController& controller,
                                                     kit::MailComposeResult result,
                                                     const std::string& error) override;

 protected:
  // The feedback mail, ready to present.
  virtual kit::Ref<kit::MailComposeViewController> makeFeedbackMail();

 private:
  void styleNavigationBar();
};

}  // namespace quillmark
