#pragma once
// The variable synchroniser's client over CONN: each call goes to whatever client CONN holds
// then, so a client replaced at boot is never used again.

#include <memory>

#include "core/syncmanager/varsync/variable_syncher.h"

namespace gq::api {

std::shared_ptr<syncmanager::SyncClient> NewSyncAdapter();

}  // namespace gq::api
