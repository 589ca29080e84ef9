#include "files/startup.h"

#include "files/dsk_provider.h"
#include "files/network_provider.h"
#include "files/userarea.h"
#include "files/users.h"

namespace gq::files {

Status StartPathSpace() {
  SetUSERS(NewUserManager(GetUserDirectory("gyroquill")));
  StartDiskImages();
  // Beside the user's tables; no request is made until a provider in it is used.
  SetNetworkTable(BuildNetworkTable());
  return SetupUserArea();
}

}  // namespace gq::files
