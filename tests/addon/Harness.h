// An add-on loaded by the host with a render target of its own, as Kodi has it while playing music.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "KodiHost.h"
#include "RenderTarget.h"
#include "d3dgl/testing.h"

struct Harness
{
  explicit Harness(int width = 96, int height = 54, std::string addonDir = ORVANE_ADDON_DIR)
    : target(width, height), host(addonDir)
  {
  }

  // Creates the add-on on the target's context with a drawing area over all of it.
  void create() { createWithArea(0, 0, target.width(), target.height()); }
  void createWithArea(int x, int y, int width, int height)
  {
    host::InstanceProperties properties;
    properties.device = target.context();
    properties.x = x;
    properties.y = y;
    properties.width = width;
    properties.height = height;
    ASSERT_EQ(host.create(properties), ADDON_STATUS_OK);
  }

  host::RenderTarget target;
  host::KodiHost host;
};
