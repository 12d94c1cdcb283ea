/*
 * Turns the option's word into a choice that the caller holds.
 */
#include "cli/battery_option.h"

#include "cli/arguments.h"

Option onBatteryOption(OnBattery &choice) {
  // The handler keeps a reference to `choice`, which must outlive the option.
  return {"--on-battery", "HOW",
          "rest (default): on battery, stop growing and use\n"
          "no processor time until mains power returns;\n"
          "grow: grow on battery as on mains",
          [&choice](const std::string &value) {
            if (value == "grow")
              choice = OnBattery::grow;
            else if (value == "rest")
              choice = OnBattery::rest;
            else
              return "--on-battery takes grow or rest, not '" +
                     printable(value) + "'";
            // A bare "" would not compile: both returns must deduce std::string.
            return std::string();
          }};
}
