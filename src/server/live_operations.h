#pragma once

#include "server/operations.h"

namespace zarnek {

// The actions' real work: the Horizon driver and the pack deployment.
class LiveOperations final : public Operations {
 public:
  Result<std::string> horizon() override;
  Result<instance> profile(const std::string& horizonPath) override;
  Result<std::string> install(const instance& profile) override;
  Result<std::string> orders(const instance& profile) override;
  Result<void> addMekanism(const std::string& horizonPath, const instance& profile) override;
  Result<void> runGame(const std::string& horizonPath, const ProgressReport& report,
                       const std::vector<std::string>& playArgs, const instance& profile) override;
};

}  // namespace zarnek
