/*
 * Declares the Operations that start-up uses, whose overrides all delegate to the Horizon driver
 * and pack deployment code. It holds no fields, so the one instance can be shared by every request
 * and the session task.
 */
#pragma once

#include "server/operations.h"

namespace zarnek {

// The actions' real work: the Horizon driver and the pack deployment.
class LiveOperations final : public Operations {
 public:
  Result<std::string> findHorizon() override;
  Result<Instance> selectProfile(const std::string& horizonPath) override;
  Result<std::string> installPack(const Instance& profile) override;
  Result<std::string> installOrders(const Instance& profile) override;
  Result<void> addMekanism(const std::string& horizonPath, const Instance& profile) override;
  Result<void> runGame(const std::string& horizonPath, const ProgressReport& report,
                       const std::vector<std::string>& playArgs, const Instance& profile) override;
};

}  // namespace zarnek
