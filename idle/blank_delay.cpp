/*
 * Reads GNOME's blank delay from GSettings and turns it into the idle screen's start time. Schema,
 * key and type are checked before the read, and a failed check gives no value, which startAfter()
 * treats like 0.
 */
#include "idle/blank_delay.h"

#include <gio/gio.h>

#include <algorithm>

std::optional<unsigned> gnomeBlankDelay() {
  // Looked up rather than opened with g_settings_new(), which aborts the
  // process where the schema is not installed.
  GSettingsSchemaSource *source = g_settings_schema_source_get_default();
  if (!source)
    return std::nullopt;
  GSettingsSchema *schema = g_settings_schema_source_lookup(
      source, "org.gnome.desktop.session", TRUE);
  if (!schema)
    return std::nullopt;
  std::optional<unsigned> delay;
  if (g_settings_schema_has_key(schema, "idle-delay")) {
    GSettingsSchemaKey *key = g_settings_schema_get_key(schema, "idle-delay");
    // g_settings_get_uint() may only be used on a key of type uint32.
    if (g_variant_type_equal(g_settings_schema_key_get_value_type(key),
                             G_VARIANT_TYPE_UINT32)) {
      GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
      delay = g_settings_get_uint(settings, "idle-delay");
      g_object_unref(settings);
    }
    g_settings_schema_key_unref(key);
  }
  g_settings_schema_unref(schema);
  return delay;
}

long startAfter(std::optional<unsigned> blankDelay) {
  if (!blankDelay || *blankDelay == 0)
    return 300;
  const long delay = long(*blankDelay);
  // For example, 600 gives 540, 90 gives 45, and 1 stays 1 because 1 / 2 is 0.
  return std::max(1L, delay - std::min(60L, delay / 2));
}
