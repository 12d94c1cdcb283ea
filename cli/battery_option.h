// --on-battery: what the programs that grow for as long as they run do
// while the machine runs on its battery.
#pragma once

#include "cli/option_table.h"
#include "system/power_source.h"

// --on-battery grow|rest into `choice`.
Option onBatteryOption(OnBattery &choice);
