#pragma once
#include "kit/foundation/Ref.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"

namespace quillmark {

// Shared look constants, made once on first use, and the application's own addresses and
// texts that the settings screen and the application delegate show or open. Never made.
class AppConfig {
 public:
  AppConfig() = delete;

  static const kit::Color& panelColor();
  static const kit::Color& borderColor();
  static const kit::Color& titleColor();
  static const kit::Ref<kit::Font>& titleFont();
  static const kit::Color& detailColor();
  static const kit::Ref<kit::Font>& detailFont();

  // Where feedback and problem reports go.
  static constexpr const char* kFeedbackAddress = "feedback@quillmark.app";
  // The maker's page of applications in the store.
  static constexpr const char* kDeveloperPageAddress = "https://quillmark.app/apps";
  // The one-line legal notice under the settings screen's last section.
  static constexpr const char* kLegalNotice = "\u00A9 2019\u20132025 Quillmark Studio. All rights reserved.";
  // Who made the animations and the video: title, "made by", author; entries separated by a
  // comma, a line break and a blank.
  static constexpr const char* kCreditText =
      "Rate App Stars made by Quillmark Studio,\n"
      " Loading Success made by Quillmark Studio,\n"
      " Chevron Arrow made by Quillmark Studio,\n"
      " Gallery Background Loop made by Quillmark Studio,\n"
      " Template Motions made by Quillmark Studio";
};

}  // namespace quillmark
