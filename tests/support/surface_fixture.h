// An open invisible surface with the field bounds set, and a generator whose
// draws the test scripts and whose asked ranges it records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "colony/colony_run.h"
#include "platform/graph.h"
#include "platform/runtime/seams.h"
#include "platform/setup.h"

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings settings;
    settings.display = platform::DisplayKind::kNone;
    platform::Configure(settings);
    std::int16_t driver = 1, mode = 1;
    InitGraph(driver, mode, "");
    ASSERT_TRUE(platform::shared_surface.open);
    SetFieldBounds();
    platform::SetRandomDraw([this](std::uint16_t range) {
      ranges_asked.push_back(range);
      if (draws.empty()) {
        ADD_FAILURE() << "unscripted draw of Random(" << range << ")";
        return std::uint16_t{0};
      }
      const std::uint16_t value = draws.front();
      draws.pop_front();
      return value;
    });
  }

  void TearDown() override {
    platform::SetRandomDraw(nullptr);
    CloseGraph();
  }

  std::deque<std::uint16_t> draws;
  std::vector<std::uint16_t> ranges_asked;
};
