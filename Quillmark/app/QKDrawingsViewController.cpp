#include "Quillmark/app/QKDrawingsViewController.h"

#include <cstdint>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Font.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace quillmark {

void QKDrawingsViewController::viewDidLoad() {
  auto v = view();
  v->setBackgroundColor(kit::Color::fromRGB24(0x1E1F26));

  titleLabel_ = kit::Label::create();
  titleLabel_->setText("Quillmark");
  titleLabel_->setFont(kit::Font::boldSystemFont(34));
  titleLabel_->setTextColor(kit::Color::whiteColor());
  titleLabel_->setTextAlignment(kit::TextAlignment::Center);
  v->addSubview(titleLabel_);

  newProjectButton_ = kit::Button::create(kit::ButtonType::Custom);
  newProjectButton_->setTitle("New Project");
  newProjectButton_->setTitleColor(kit::Color::whiteColor());
  newProjectButton_->setTitleColor(kit::Color::white(1, 0.6), kit::ControlStateHighlighted);
  newProjectButton_->titleLabel()->setFont(kit::Font::boldSystemFont(20));
  newProjectButton_->setBackgroundColor(kit::Color::fromRGB24(0xE8505B));
  newProjectButton_->layer().setCornerRadius(12);
  kit::Weak<QKDrawingsViewController> weak =
      std::static_pointer_cast<QKDrawingsViewController>(shared_from_this());
  newProjectButton_->addTarget(
      this,
      [weak](kit::Control&) {
        if (auto self = weak.lock()) self->newProject();
      },
      kit::ControlEventTouchUpInside);
  v->addSubview(newProjectButton_);
}

void QKDrawingsViewController::viewDidLayoutSubviews() {
  const kit::Rect b = view()->bounds();
  titleLabel_->setFrame(kit::Rect(20, b.height() * 0.3, b.width() - 40, 44));
  const double w = 220, h = 56;
  newProjectButton_->setFrame(kit::Rect((b.width() - w) / 2, b.height() * 0.5, w, h));
}

void QKDrawingsViewController::newProject() {
  // The sender is the position of the project to open, 0 for a new one.
  performSegueWithIdentifier("ShowDrawingInNavSegue", std::any(uint64_t(0)));
}

void QKDrawingsViewController::displayReviewControllerX() {
  kit::MainQueue::after(2.0, [] {
    kit::ReviewPrompt::shared().requestReview();
    auto& defaults = kit::UserDefaults::standard();
    defaults.setInteger("rateValueCounter", 0);
    defaults.synchronize();
  });
}

void QKDrawingsViewController::setupBGAnimation() {}

}  // namespace quillmark
