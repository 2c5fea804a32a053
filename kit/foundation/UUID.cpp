/*
 * Generates random UUIDs and converts them to and from text through libuuid.
 */
#include "kit/foundation/UUID.h"

#include <uuid/uuid.h>

namespace kit {

UUID::UUID() { uuid_generate_random(bytes_.data()); }

std::optional<UUID> UUID::fromString(const std::string& text) {
  if (text.size() != 36) return std::nullopt;
  UUID u;
  if (uuid_parse(text.c_str(), u.bytes_.data()) != 0) return std::nullopt;
  return u;
}

std::string UUID::UUIDString() const {
  // Room for the 36 characters and the terminating NUL.
  char out[37];
  uuid_unparse_upper(bytes_.data(), out);
  return std::string(out, 36);
}

}  // namespace kit
