#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/http_client.h"
#include "support/launcher_process.h"

namespace zarnek::testing {

// A test of the built launcher as a real process in a temporary folder of its own, which is also
// the home of the user and of Horizon's simulator, driven through its window address as the page
// drives it.
class LauncherWindowTest : public ::testing::Test {
 protected:
  // The environment of a launcher that runs `horizon` for horizon-launcher, with `extra` added.
  std::vector<std::string> environmentFor(const std::string& horizon,
                                          const std::vector<std::string>& extra) const {
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin", "HOME=" + folder_.path().string(),
        "HORIZON_SIM_HOME=" + (folder_.path() / "horizon").string(), "ZARNEK_HORIZON=" + horizon};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
  }

  // Starts the launcher and reads its window address from the banner.
  void startLauncher(const std::string& program, const std::vector<std::string>& environment,
                     const LaunchOptions& options = {}) {
    launcher_ = std::make_unique<LauncherProcess>(program, environment, folder_.path(), options);
    const auto address = findWindowAddress(launcher_->awaitBanner());
    ASSERT_TRUE(address) << launcher_->output() << launcher_->errors();
    window_ = *address;
  }

  Response post(const std::string& path, const std::string& body = {}) const {
    return testing::post(window_, path, body);
  }

  // The status that shows the outcome of the game session, once it has ended.
  std::string awaitSessionEnd() const {
    std::string status;
    eventually([&] {
      status = post("/status").body();
      return status.starts_with("{\"playing\":false");
    });
    return status;
  }

  TempFolder folder_;
  std::unique_ptr<LauncherProcess> launcher_;
  WindowAddress window_;
};

}  // namespace zarnek::testing
