/*
 * Checks that fresh UUIDs have the standard text form and do not repeat, and that parsing takes
 * either letter case but refuses malformed text.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "kit/foundation/UUID.h"

using namespace kit;

TEST(UUID, FreshUpperCaseValuesInFiveGroups) {
  // The fixed 4 marks a random UUID; the fourth group opens with 8 to B because its top two bits
  // are the variant.
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string s = UUID().UUIDString();
    EXPECT_TRUE(std::regex_match(s, form)) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(UUID, ParsesItsTextFormInEitherCase) {
  UUID u;
  auto back = UUID::fromString(u.UUIDString());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, u);
  std::string lower = u.UUIDString();
  for (auto& c : lower) c = char(std::tolower(c));
  EXPECT_EQ(UUID::fromString(lower), u);
  // Among these are one without hyphens, one a digit short, one a digit long and one ending in G,
  // which is not hexadecimal.
  for (const char* bad : {"", "not-a-uuid", "1B4E28BA2FA111D2883F0016D3CCA427",
                          "1B4E28BA-2FA1-11D2-883F-0016D3CCA42", "1B4E28BA-2FA1-11D2-883F-0016D3CCA4270",
                          "1B4E28BA-2FA1-11D2-883F-0016D3CCA42G"}) {
    EXPECT_FALSE(UUID::fromString(bad)) << bad;
  }
}
