// The layer-shell protocol's client code, as wayland-scanner writes it. Its
// header names an argument `namespace`, a C++ keyword, so the word is
// renamed while the header is read.
#pragma once

#include <wayland-client.h>

#define namespace layer_namespace
#include "layer-shell-client-protocol.h"
#undef namespace
