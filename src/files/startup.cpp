#include "files/startup.h"

#include "files/dsk_provider.h"
#include "files/userarea.h"
#include "files/users.h"

namespace gq::files {

Status StartPathSpace() {
  SetUSERS(NewUserManager(GetUserDirectory("gyroquill")));
  StartDiskImages();
  return SetupUserArea();
}

}  // namespace gq::files
