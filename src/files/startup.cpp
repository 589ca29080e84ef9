#include "files/startup.h"

#include "files/userarea.h"
#include "files/users.h"

namespace gq::files {

Status StartPathSpace() {
  SetUSERS(NewUserManager(GetUserDirectory("gyroquill")));
  return SetupUserArea();
}

}  // namespace gq::files
