/*
 * Builds the notification's sentence, with the version placed in it as given.
 */
#include "update/ready_notice.h"

namespace velmaris::update {

std::string ready_notice_text(std::string_view version) {
  return "Velmaris " + std::string(version) + " will be installed when you close it.";
}

}  // namespace velmaris::update
