#pragma once
// The paced-sleep reports of the driver: sleepover (how late the last paced wait ran, in whole
// milliseconds), sleepoverp (whether it ran late) and resetsleep (every paced wait starts afresh).

namespace gq::logo {

class PrimitiveBindings;

void BindSleepReportPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
